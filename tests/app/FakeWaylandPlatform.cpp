// A stand-in for Qt's Wayland platform plugin: it says on stderr that Qt
// loaded it, and (being no platform integration) makes Qt go on to the next
// platform in its list. The platform-choice test checks that the program
// never tries it.
#include <QObject>
#include <cstdio>

class FakeWaylandPlatform final : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                        "FakeWaylandPlatform.json")

 public:
  FakeWaylandPlatform() { std::fputs("fake wayland platform plugin loaded\n", stderr); }
};

#include "FakeWaylandPlatform.moc"
