#include "platform/qt/ImgView32Accessible.h"

#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QWindow>

namespace vitrine {

namespace {

QString ModeName(ScaleMode mode) {
  switch (mode) {
    case ScaleMode::smNormal:
      return QStringLiteral("Normal");
    case ScaleMode::smStretch:
      return QStringLiteral("Stretch");
    case ScaleMode::smScale:
      return QStringLiteral("Scale");
    case ScaleMode::smResize:
      return QStringLiteral("Resize");
    case ScaleMode::smOptimal:
      return QStringLiteral("Optimal");
    case ScaleMode::smOptimalScaled:
      return QStringLiteral("Optimal scaled");
  }
  return {};
}

// One of the bars the view draws: a scroll bar with its value, which the
// arrow steps and a new value move.
class ScrollBarAccessible final : public QAccessibleInterface,
                                  public QAccessibleValueInterface,
                                  public QAccessibleActionInterface {
 public:
  ScrollBarAccessible(TImgView32* view, bool horizontal) : view_(view), horizontal_(horizontal) {}

  bool isValid() const override { return !view_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const TImgView32* view = view_.data();
    return view != nullptr ? view->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    return horizontal_ ? QStringLiteral("Horizontal scroll bar") : QStringLiteral("Vertical scroll bar");
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    TImgView32* view = view_.data();
    if (view == nullptr) return {};
    // The bar's place is in the view's device pixels; the screen's are
    // logical.
    const ClipRect g = Bar(*view).Geometry();
    const qreal ratio = view->devicePixelRatioF();
    const QRect local(QPoint(static_cast<int>(g.left / ratio), static_cast<int>(g.top / ratio)),
                      QPoint(static_cast<int>((g.right - 1) / ratio), static_cast<int>((g.bottom - 1) / ratio)));
    return {view->mapToGlobal(local.topLeft()), local.size()};
  }
  QAccessible::Role role() const override { return QAccessible::ScrollBar; }
  QAccessible::State state() const override {
    QAccessible::State state;
    TImgView32* view = view_.data();
    if (view == nullptr) {
      state.invalid = true;
      return state;
    }
    state.disabled = Bar(*view).Maximum() == 0;
    state.invisible = !view->isVisible();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QVariant currentValue() const override {
    TImgView32* view = view_.data();
    return view != nullptr ? Bar(*view).Value() : 0;
  }
  void setCurrentValue(const QVariant& value) override {
    if (TImgView32* view = view_.data()) Bar(*view).MoveTo(value.toInt());
  }
  QVariant maximumValue() const override {
    TImgView32* view = view_.data();
    return view != nullptr ? Bar(*view).Maximum() : 0;
  }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    TImgView32* view = view_.data();
    if (view == nullptr) return;
    if (name == increaseAction()) Bar(*view).Step(ScrollAxis::Step::ArrowForward);
    if (name == decreaseAction()) Bar(*view).Step(ScrollAxis::Step::ArrowBack);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  ImageViewScrollBar& Bar(TImgView32& view) const {
    return horizontal_ ? view.HorizontalScrollBar() : view.VerticalScrollBar();
  }

  QPointer<TImgView32> view_;
  bool horizontal_;
};

}  // namespace

ImgView32Accessible::ImgView32Accessible(TImgView32* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

ImgView32Accessible::~ImgView32Accessible() {
  for (const QAccessible::Id id : bars_) {
    if (id != 0) QAccessible::deleteAccessibleInterface(id);
  }
}

QString ImgView32Accessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name) {
    const QString name = QAccessibleWidget::text(t);
    return name.isEmpty() ? QStringLiteral("Picture") : name;
  }
  if (t == QAccessible::Description) return imageDescription();
  return QAccessibleWidget::text(t);
}

QString ImgView32Accessible::imageDescription() const {
  const Bitmap32& picture = View()->Bitmap();
  const QString mode = ModeName(View()->GetScaleMode());
  if (picture.Empty()) return QStringLiteral("No picture, scale mode %1").arg(mode);
  return QStringLiteral("%1 x %2 pixels, scale mode %3").arg(picture.Width()).arg(picture.Height()).arg(mode);
}

QSize ImgView32Accessible::imageSize() const {
  const Bitmap32& picture = View()->Bitmap();
  return {picture.Width(), picture.Height()};
}

QPoint ImgView32Accessible::imagePosition() const { return View()->mapToGlobal(QPoint(0, 0)); }

QList<QWidget*> ImgView32Accessible::ShownControls() const {
  QList<QWidget*> shown;
  for (QObject* object : View()->children()) {
    auto* control = qobject_cast<QWidget*>(object);
    if (control != nullptr && !control->isWindow() && control->isVisible()) shown.append(control);
  }
  return shown;
}

int ImgView32Accessible::childCount() const { return 2 + static_cast<int>(ShownControls().size()); }

QAccessibleInterface* ImgView32Accessible::child(int index) const {
  if (index < 0) return nullptr;
  if (index > 1) {
    const QList<QWidget*> shown = ShownControls();
    return index - 2 < shown.size() ? QAccessible::queryAccessibleInterface(shown[index - 2]) : nullptr;
  }
  if (bars_[index] == 0) {
    bars_[index] = QAccessible::registerAccessibleInterface(new ScrollBarAccessible(View(), index == 0));
  }
  return QAccessible::accessibleInterface(bars_[index]);
}

int ImgView32Accessible::indexOfChild(const QAccessibleInterface* child) const {
  for (int index = 0; index < 2; ++index) {
    if (bars_[index] != 0 && QAccessible::accessibleInterface(bars_[index]) == child) return index;
  }
  if (child == nullptr) return -1;
  const qsizetype at = ShownControls().indexOf(qobject_cast<QWidget*>(child->object()));
  return at < 0 ? -1 : 2 + static_cast<int>(at);
}

QAccessibleInterface* ImgView32Accessible::childAt(int x, int y) const {
  // The controls lie over the picture, the bars beside it.
  const QList<QWidget*> shown = ShownControls();
  for (qsizetype at = shown.size(); at-- > 0;) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(shown[at]);
    if (control != nullptr && control->rect().contains(x, y)) return control;
  }
  for (int index = 0; index < 2; ++index) {
    QAccessibleInterface* bar = child(index);
    if (bar != nullptr && bar->rect().contains(x, y)) return bar;
  }
  return nullptr;
}

void* ImgView32Accessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ImageInterface) return static_cast<QAccessibleImageInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

}  // namespace vitrine
