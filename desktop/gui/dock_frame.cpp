#include "dock_frame.h"

#include <qtadvanceddocking/DockAreaTitleBar.h>
#include <qtadvanceddocking/DockAreaWidget.h>
#include <qtadvanceddocking/DockComponentsFactory.h>
#include <qtadvanceddocking/FloatingDockContainer.h>
#include <qtadvanceddocking/ads_globals.h>

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace desktop {

namespace {

// A push-pin: upright when the pane is pinned, lying when it is not.
QIcon PinIcon(const QColor& colour, bool pinned) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QPen(colour, 1.5));
  if (pinned) {
    p.drawRect(5, 2, 6, 7);
    p.drawLine(3, 9, 13, 9);
    p.drawLine(8, 9, 8, 14);
  } else {
    p.drawRect(2, 5, 7, 6);
    p.drawLine(9, 3, 9, 13);
    p.drawLine(9, 8, 14, 8);
  }
  return QIcon(pixmap);
}

// A tab's picture: its text, turned for the strips at the left and right.
QPixmap TabText(const QString& text, const QFont& font, const QColor& colour, bool vertical) {
  const QFontMetrics metrics(font);
  const QSize size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
  QPixmap pixmap(vertical ? size.transposed() : size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setFont(font);
  p.setPen(colour);
  if (vertical) {
    p.translate(pixmap.width(), 0);
    p.rotate(90);
  }
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  return pixmap;
}

DockFrame* FrameOf(ads::CDockAreaWidget* area) {
  ads::CDockManager* manager = area != nullptr ? area->dockManager() : nullptr;
  return manager != nullptr ? dynamic_cast<DockFrame*>(manager->parentWidget()) : nullptr;
}

// Every dock area's title bar gets the auto-hide pin, before its close
// button; the pin unpins the area's current pane.
class PinFactory : public ads::CDockComponentsFactory {
 public:
  ads::CDockAreaTitleBar* createDockAreaTitleBar(ads::CDockAreaWidget* area) const override {
    auto* bar = new ads::CDockAreaTitleBar(area);
    auto* pin = new QToolButton(bar);
    pin->setObjectName("autoHideButton");
    pin->setToolTip("Auto Hide");
    pin->setAutoRaise(true);
    pin->setIcon(PinIcon(bar->palette().color(QPalette::WindowText), true));
    QObject::connect(pin, &QToolButton::clicked, bar, [area] {
      DockFrame* frame = FrameOf(area);
      if (frame != nullptr && !area->isCentralWidgetArea()) {
        frame->AutoHide(area->currentDockWidget());
      }
    });
    bar->insertWidget(bar->indexOf(bar->button(ads::TitleBarButtonClose)), pin);
    return bar;
  }
};

// Sets the window manager's "above" state of a floating window each time
// it is shown.
class KeepAbove : public QObject {
 public:
  explicit KeepAbove(QWidget* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      // Once Qt has mapped it: the state goes to the window manager, which
      // takes it only for a window on the screen.
      QTimer::singleShot(0, this, [this] {
        // Under a modal dialog it stays below the dialog; it is put above
        // once the dialog has closed.
        if (!window_->isVisible() || QApplication::activeModalWidget() != nullptr) return;
        ads::internal::xcb_update_prop(true, window_->winId(), "_NET_WM_STATE",
                                       "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP");
      });
    }
    return false;
  }

 private:
  QWidget* window_;
};

bool Vertical(Side side) {
  return side == Side::kLeft || side == Side::kRight;
}

}  // namespace

DockFrame::DockFrame(QWidget* parent) : QWidget(parent) {
  static const bool factorySet = [] {
    ads::CDockComponentsFactory::setFactory(new PinFactory);
    return true;
  }();
  (void)factorySet;
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  for (Side side : {Side::kLeft, Side::kRight, Side::kTop, Side::kBottom}) {
    auto* strip = new QWidget(this);
    strip->setObjectName("autoHideStrip");
    auto* layout =
        new QBoxLayout(Vertical(side) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, strip);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    layout->addStretch(1);
    strip->hide();
    strips_[side] = strip;
  }
  manager_ = new ads::CDockManager(this);
  // Elsewhere than on X11 the docking library keeps its floating windows
  // above the main window by changing their window flags each time the main
  // window is activated, which hides them and closes every pane they hold.
  // There they stay ordinary windows of their own.
  xcb_ = QGuiApplication::platformName() == QLatin1String("xcb");
  if (!xcb_) {
    manager_->window()->removeEventFilter(manager_);
  } else {
    // On X11 the library puts its floating windows above the main window
    // only when the main window is activated: a pane floated while the main
    // window is active would drop behind it at the first click there. It
    // is put above as soon as it is on the screen.
    connect(manager_, &ads::CDockManager::floatingWidgetCreated, this,
            [](ads::CFloatingDockContainer* floating) {
              floating->installEventFilter(new KeepAbove(floating));
            });
  }
  grid->addWidget(strips_[Side::kTop], 0, 1);
  grid->addWidget(strips_[Side::kLeft], 1, 0);
  grid->addWidget(manager_, 1, 1);
  grid->addWidget(strips_[Side::kRight], 1, 2);
  grid->addWidget(strips_[Side::kBottom], 2, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(1, 1);

  slide_ = new QFrame(this);
  slide_->setObjectName("autoHideSlide");
  slide_->setFrameShape(QFrame::Panel);
  slide_->setFrameShadow(QFrame::Raised);
  slide_->setAutoFillBackground(true);
  auto* slideLayout = new QVBoxLayout(slide_);
  slideLayout->setContentsMargins(2, 2, 2, 2);
  auto* header = new QHBoxLayout;
  slideTitle_ = new QLabel(slide_);
  slidePin_ = new QToolButton(slide_);
  slidePin_->setAutoRaise(true);
  slidePin_->setToolTip("Auto Hide");
  slidePin_->setIcon(PinIcon(palette().color(QPalette::WindowText), false));
  connect(slidePin_, &QToolButton::clicked, this, [this] { Restore(slidOut_); });
  header->addWidget(slideTitle_, 1);
  header->addWidget(slidePin_);
  slideLayout->addLayout(header);
  slideBody_ = new QVBoxLayout;
  slideLayout->addLayout(slideBody_, 1);
  slide_->hide();
  qApp->installEventFilter(this);
}

DockFrame::~DockFrame() {
  qApp->removeEventFilter(this);
}

QToolButton* DockFrame::TabOf(ads::CDockWidget* pane) const {
  auto it = hidden_.find(pane);
  return it == hidden_.end() ? nullptr : it->second.tab;
}

Side DockFrame::SideOf(ads::CDockWidget* pane) const {
  auto it = hidden_.find(pane);
  return it == hidden_.end() ? Side::kLeft : it->second.side;
}

Side DockFrame::NearestSide(ads::CDockWidget* pane) const {
  ads::CDockAreaWidget* area = pane != nullptr ? pane->dockAreaWidget() : nullptr;
  if (area == nullptr) return Side::kLeft;
  // On the screen, so that a floating window counts too: it lies nearest to
  // the side it stands out furthest beyond.
  const QRect r(area->mapToGlobal(QPoint(0, 0)), area->size());
  const QRect m(manager_->mapToGlobal(QPoint(0, 0)), manager_->size());
  const std::pair<int, Side> distances[] = {
      {r.left() - m.left(), Side::kLeft},
      {m.right() - r.right(), Side::kRight},
      {r.top() - m.top(), Side::kTop},
      {m.bottom() - r.bottom(), Side::kBottom},
  };
  return std::min_element(std::begin(distances), std::end(distances),
                          [](const auto& a, const auto& b) { return a.first < b.first; })
      ->second;
}

bool DockFrame::AutoHide(ads::CDockWidget* pane) {
  return AutoHide(pane, NearestSide(pane));
}

bool DockFrame::AutoHide(ads::CDockWidget* pane, Side side) {
  // A pane of a floating window unpins as a docked one does, alone or with
  // others there: only it goes, and pinned back it returns to that window.
  if (pane == nullptr || IsAutoHidden(pane) || pane->isClosed() ||
      pane->dockManager() != manager_ || pane->dockAreaWidget() == nullptr) {
    return false;
  }
  const QSize size = pane->dockAreaWidget()->size();
  int extent = Vertical(side) ? pane->width() : pane->height();
  if (extent < 120) extent = 220;
  QWidget* content = pane->takeWidget();
  if (content == nullptr) return false;
  // Owned by the slide-out while the pane is unpinned.
  content->setParent(slide_);
  content->hide();
  auto* tab = new QToolButton(strips_[side]);
  tab->setObjectName("autoHideTab");
  tab->setToolTip(pane->windowTitle());
  tab->setAutoRaise(false);
  tab->setIcon(QIcon(
      TabText(pane->windowTitle(), font(), palette().color(QPalette::ButtonText), Vertical(side))));
  tab->setIconSize(tab->icon().availableSizes().value(0));
  connect(tab, &QToolButton::clicked, this, [this, pane] {
    if (slidOut_ == pane) {
      SlideIn();
    } else {
      SlideOut(pane);
    }
  });
  auto* layout = static_cast<QBoxLayout*>(strips_[side]->layout());
  layout->insertWidget(layout->count() - 1, tab);
  hidden_[pane] = {side, tab, content, extent, size};
  pane->toggleView(false);
  UpdateStrips();
  return true;
}

bool DockFrame::Restore(ads::CDockWidget* pane) {
  auto it = hidden_.find(pane);
  if (it == hidden_.end()) return false;
  if (slidOut_ == pane) SlideIn();
  const Hidden h = it->second;
  hidden_.erase(it);
  h.tab->hide();
  h.tab->deleteLater();
  pane->setWidget(h.content, ads::CDockWidget::ForceNoScrollArea);
  h.content->show();
  pane->toggleView(true);
  // A closed area restored from a kept layout comes back a sliver wide.
  Resize(pane, h.size);
  UpdateStrips();
  return true;
}

void DockFrame::Resize(ads::CDockWidget* pane, QSize size) {
  if (!size.isValid() || pane->dockAreaWidget() == nullptr) return;
  QWidget* child = pane->dockAreaWidget();
  for (QWidget* up = child->parentWidget(); up != nullptr && up != manager_->parentWidget();
       child = up, up = up->parentWidget()) {
    auto* splitter = qobject_cast<QSplitter*>(up);
    const int index = splitter != nullptr ? splitter->indexOf(child) : -1;
    if (index < 0 || splitter->count() < 2) continue;
    QList<int> sizes = splitter->sizes();
    const int want = splitter->orientation() == Qt::Horizontal ? size.width() : size.height();
    // The room comes from (or goes to) the largest of the others.
    int largest = index == 0 ? 1 : 0;
    for (int i = 0; i < sizes.size(); ++i) {
      if (i != index && sizes[i] > sizes[largest]) largest = i;
    }
    const int moved = std::min(want - sizes[index], sizes[largest] - 40);
    if (moved <= 0 && want >= sizes[index]) continue;
    sizes[index] += moved;
    sizes[largest] -= moved;
    splitter->setSizes(sizes);
  }
}

namespace {
constexpr std::pair<Side, const char*> kSideNames[] = {
    {Side::kLeft, "left"}, {Side::kRight, "right"}, {Side::kTop, "top"}, {Side::kBottom, "bottom"}};
}  // namespace

QByteArray DockFrame::UnpinnedState() const {
  QByteArray state;
  for (const auto& [pane, h] : hidden_) {
    for (const auto& [side, name] : kSideNames) {
      if (side == h.side) {
        state += pane->objectName().toUtf8() + '=' + name + ',' +
                 QByteArray::number(h.size.width()) + 'x' + QByteArray::number(h.size.height()) +
                 '\n';
      }
    }
  }
  return state;
}

void DockFrame::RestoreUnpinned(const QByteArray& state) {
  for (const QByteArray& line : state.split('\n')) {
    const int equals = line.indexOf('=');
    if (equals <= 0) continue;
    ads::CDockWidget* pane = manager_->findDockWidget(QString::fromUtf8(line.left(equals)));
    // "side" or "side,WIDTHxHEIGHT": the size the pane had docked.
    const QList<QByteArray> parts = line.mid(equals + 1).split(',');
    QSize size;
    if (parts.size() == 2) {
      const QList<QByteArray> wh = parts[1].split('x');
      bool wOk = false, hOk = false;
      if (wh.size() == 2) size = QSize(wh[0].toInt(&wOk), wh[1].toInt(&hOk));
      if (!wOk || !hOk || size.width() < 1 || size.height() < 1 || size.width() > 100000 ||
          size.height() > 100000) {
        size = QSize();
      }
    }
    for (const auto& [side, name] : kSideNames) {
      if (pane == nullptr || parts[0] != name || IsAutoHidden(pane)) continue;
      // Kept closed in the place it is pinned back to.
      if (pane->isClosed()) pane->toggleView(true);
      if (AutoHide(pane, side) && size.isValid()) {
        Hidden& h = hidden_[pane];
        h.size = size;
        h.extent = std::max(120, Vertical(side) ? size.width() : size.height());
      }
    }
  }
}

void DockFrame::SlideOut(ads::CDockWidget* pane) {
  auto it = hidden_.find(pane);
  if (it == hidden_.end()) return;
  SlideIn();
  slideBody_->addWidget(it->second.content);
  it->second.content->show();
  slideTitle_->setText(pane->windowTitle());
  slidOut_ = pane;
  PlaceSlideOut();
  slide_->show();
  slide_->raise();
}

void DockFrame::SlideIn() {
  if (slidOut_ == nullptr) return;
  auto it = hidden_.find(slidOut_);
  if (it != hidden_.end()) {
    slideBody_->removeWidget(it->second.content);
    it->second.content->hide();
  }
  slide_->hide();
  slidOut_ = nullptr;
}

void DockFrame::PlaceSlideOut() {
  auto it = hidden_.find(slidOut_);
  if (it == hidden_.end()) return;
  const QRect m = manager_->geometry();
  const Side side = it->second.side;
  const int room = Vertical(side) ? m.width() : m.height();
  const int extent = std::max(40, std::min(it->second.extent, room - 40));
  QRect r;
  switch (side) {
    case Side::kLeft:
      r = QRect(m.left(), m.top(), extent, m.height());
      break;
    case Side::kRight:
      r = QRect(m.right() - extent + 1, m.top(), extent, m.height());
      break;
    case Side::kTop:
      r = QRect(m.left(), m.top(), m.width(), extent);
      break;
    case Side::kBottom:
      r = QRect(m.left(), m.bottom() - extent + 1, m.width(), extent);
      break;
  }
  slide_->setGeometry(r);
}

void DockFrame::UpdateStrips() {
  for (auto& [side, strip] : strips_) {
    const bool used = std::any_of(hidden_.begin(), hidden_.end(),
                                  [side = side](const auto& h) { return h.second.side == side; });
    strip->setVisible(used);
  }
}

void DockFrame::KeepFloatingAbove(bool above, bool raise) {
  for (ads::CFloatingDockContainer* floating : manager_->floatingWidgets()) {
    if (!floating->isVisible() || floating->isMinimized()) continue;
    ads::internal::xcb_update_prop(above, floating->winId(), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                   "_NET_WM_STATE_STAYS_ON_TOP");
    if (raise) floating->raise();
  }
}

void DockFrame::FollowModal(QWidget* modal) {
  // The floating panes stay above the main window, and a modal dialog
  // (its own or one of Qt's: a message box, the print dialog and its
  // questions) comes above them. The docking library takes the panes out
  // of the window manager's upper layer as the main window gives the
  // dialog its activation, and raising the dialog raises the main window
  // with it: so the panes go back to that layer and the dialog joins them
  // there, on top. Qt tells the main window of its deactivation after the
  // dialog of its activation: this waits for both.
  if (modal != nullptr) {
    QPointer<QWidget> dialog(modal);
    QTimer::singleShot(0, this, [this, dialog] {
      if (dialog == nullptr || !dialog->isVisible()) return;
      KeepFloatingAbove(true, false);
      ads::internal::xcb_update_prop(true, dialog->winId(), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                     "_NET_WM_STATE_STAYS_ON_TOP");
      dialog->raise();
    });
    return;
  }
  QTimer::singleShot(0, this, [this] {
    QWidget* still = QApplication::activeModalWidget();
    if (still != nullptr) {
      FollowModal(still);
    } else {
      KeepFloatingAbove(true, true);
    }
  });
}

bool DockFrame::eventFilter(QObject* watched, QEvent* event) {
  if (xcb_ && watched->isWidgetType() &&
      (event->type() == QEvent::WindowActivate || event->type() == QEvent::Hide)) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && widget->isModal() && !manager_->floatingWidgets().isEmpty()) {
      FollowModal(event->type() == QEvent::WindowActivate ? widget : nullptr);
    }
  }
  // A click anywhere else in the window slides the pane in again.
  if (event->type() == QEvent::MouseButtonPress && slidOut_ != nullptr) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == window() && widget != slide_ &&
        !slide_->isAncestorOf(widget)) {
      bool onStrip = false;
      for (auto& [side, strip] : strips_) onStrip = onStrip || strip->isAncestorOf(widget);
      if (!onStrip) SlideIn();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DockFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (slidOut_ != nullptr) PlaceSlideOut();
}

}  // namespace desktop
