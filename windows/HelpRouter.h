#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/htmlhelp/HtmlHelp.h"
#include "platform/qt/Application.h"

namespace vitrine {

class Module;

// The help command that asks for a help file's contents (data 0) or its
// index (other data).
inline constexpr std::uint16_t HELP_FINDER = 15;

enum THelpType { htWinhelp, htHTMLhelp, htMixedMode };

// The HTML help engine, once loaded: its module and its entry point.
struct HtmlHelpEngine {
  std::shared_ptr<Module> module;
  HtmlHelpProc HtmlHelpA = nullptr;
};

// Loads the engine module and looks up its entry point; an engine without
// an entry point when either is missing.
using HtmlHelpEngineLoader = std::function<HtmlHelpEngine()>;

// The engine from the program's installation folders (kHtmlHelpModule).
HtmlHelpEngine LoadHtmlHelpEngine();

// The help router: the application's help handler while it exists. It
// passes a request to the handler it replaced first, then, in HTML mode,
// to the HTML help engine, which it loads at the first request and keeps.
class THelpRouter {
 public:
  explicit THelpRouter(HtmlHelpEngineLoader loader = LoadHtmlHelpEngine);
  THelpRouter(const THelpRouter&) = delete;
  THelpRouter& operator=(const THelpRouter&) = delete;
  // Puts the replaced handler back.
  ~THelpRouter();

  THelpType HelpType = htWinhelp;
  QString Helpfile;
  QString CHMPopupTopics = QStringLiteral("CSHelp.txt");
  bool ValidateID = false;

  // Sends the application the help command for the contents; its answer.
  bool HelpContent();

 private:
  bool Help(std::uint16_t command, std::intptr_t data, bool& callHelp);
  const HtmlHelpEngine* Engine();

  HtmlHelpEngineLoader loader_;
  // Loaded at the first request; the router lives as long as the main
  // window, and the module stays mapped until the program ends.
  HtmlHelpEngine engine_;
  THelpEvent replaced_;
};

// The "Help" command: switches the router to HTML help for the rest of the
// run and asks for the contents.
void ShowHelpContents(THelpRouter& router);

}  // namespace vitrine
