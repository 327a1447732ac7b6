#include "windows/HelpRouter.h"

#include <QApplication>
#include <QFileInfo>

#include "platform/module/Module.h"

namespace vitrine {

HtmlHelpEngine LoadHtmlHelpEngine() {
  HtmlHelpEngine engine;
  engine.module = LoadLibraryA(kHtmlHelpModule);
  if (engine.module) {
    engine.HtmlHelpA = reinterpret_cast<HtmlHelpProc>(engine.module->GetProcAddress(kHtmlHelpEntry));
  }
  return engine;
}

THelpRouter::THelpRouter(HtmlHelpEngineLoader loader) : loader_(std::move(loader)) {
  TApplication& application = Application();
  replaced_ = application.OnHelp;
  application.OnHelp = {this, [this](std::uint16_t command, std::intptr_t data, bool& callHelp) {
                          return Help(command, data, callHelp);
                        }};
}

THelpRouter::~THelpRouter() {
  TApplication& application = Application();
  if (application.OnHelp.object == this) application.OnHelp = replaced_;
}

bool THelpRouter::HelpContent() { return Application().HelpCommand(HELP_FINDER, 0); }

const HtmlHelpEngine* THelpRouter::Engine() {
  // Tried again at a later request while it could not be had.
  if (engine_.HtmlHelpA == nullptr) engine_ = loader_();
  return engine_.HtmlHelpA != nullptr ? &engine_ : nullptr;
}

bool THelpRouter::Help(std::uint16_t command, std::intptr_t data, bool& callHelp) {
  bool handled = false;
  if (replaced_) {
    handled = replaced_.call(command, data, callHelp);
    if (!callHelp) return handled;
  }
  // The router's own file, else the application's. (Windows of this
  // program have no help files of their own.)
  QString file = !Helpfile.isEmpty() ? Helpfile : Application().HelpFile;
  // Only HTML help has an engine here; the program makes its only request
  // in HTML mode.
  if (HelpType == htWinhelp || command != HELP_FINDER) return handled;
  const HtmlHelpEngine* engine = Engine();
  if (engine == nullptr) return handled;  // left to the general handling
  const QFileInfo info(file);
  if (info.suffix().compare(QLatin1String("chm"), Qt::CaseInsensitive) != 0) {
    file = (info.path() == QLatin1String(".") ? QString() : info.path() + QLatin1Char('/')) + info.completeBaseName() +
           QStringLiteral(".chm");
  }
  const QByteArray name = file.toLocal8Bit();
  const HWND viewer = engine->HtmlHelpA(0, name.constData(), data == 0 ? HH_DISPLAY_TOC : HH_DISPLAY_INDEX, 0);
  callHelp = false;
  return viewer != 0;
}

void ShowHelpContents(THelpRouter& router) {
  router.HelpType = htHTMLhelp;
  router.HelpContent();
}

}  // namespace vitrine
