#pragma once

#include <string>
#include <vector>

namespace vitrine {

// What a save dialog is shown with and what it keeps between uses.
struct SaveDialogProperties {
  // Added, after a dot, to a name typed without an extension. No dot here.
  std::string DefaultExt;
  // Pairs of description and pattern, every item separated from the next by
  // "|": "BMP (*.bmp)|*.bmp|All files (*.*)|*.*". A pattern may list
  // several, separated by ";".
  std::string Filter;
  // The full path accepted last; the dialog opens on it. Empty at first.
  std::string FileName;
  // 1-based position of the pair shown when the dialog was last accepted.
  int FilterIndex = 1;
};

// One description-and-pattern pair of a Filter.
struct SaveDialogFilterPair {
  std::string description;
  std::vector<std::string> patterns;  // as written: "*.bmp", "*.*"
};

// The pairs of a Filter text, in order; a description without a pattern
// after it is dropped.
std::vector<SaveDialogFilterPair> ParseSaveDialogFilter(const std::string& filter);

// The form library's file save dialog.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Shows the dialog modally over the application's windows, opening on
  // `properties.FileName` with the pair at `FilterIndex` chosen. Asks no
  // question before an existing file is named. True when the user accepted:
  // FileName then holds the chosen full path and FilterIndex the pair shown
  // at that moment. Not accepted, or a dialog that fails, changes nothing.
  virtual bool Execute(SaveDialogProperties& properties) = 0;
};

}  // namespace vitrine
