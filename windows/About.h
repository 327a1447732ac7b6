#pragma once

#include <functional>
#include <string>

#include "platform/qt/ModalForm.h"

class QFrame;
class QLabel;
class QPushButton;

namespace vitrine {

class TProUrlLabel;

// Reads the version string of the program's own executable file.
using VersionReader = std::function<std::string()>;

// The About box: a small modal dialog with the program's picture, name,
// version, the maker's notice and a link to the maker's web site.
class TAboutBox final : public TModalForm {
  Q_OBJECT

 public:
  // Runs FormCreate, which reads the version with `readVersion`.
  explicit TAboutBox(VersionReader readVersion);

  // Controls, named as in the form designer. Owned by the window.
  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  TProUrlLabel* ProUrlLabel1;
  QPushButton* OKButton;

  void FormCreate();
  void FormClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  VersionReader readVersion_;
};

// The About box that is open, null while none is.
extern TAboutBox* AboutBox;

// Opens the About box, centred on the screen, and returns once it has been
// closed and destroyed; at once while one is open.
void ShowAboutBox(VersionReader readVersion);

}  // namespace vitrine
