// The controls Qt has no match for, and the drawing contexts of windows.
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cstring>
#include <unordered_map>

#include "afximpl.h"
#include "afxwin.h"

namespace afx {

// --- Simple combo box ------------------------------------------------------------------------

SimpleComboBox::SimpleComboBox(QWidget* parent, DWORD style, std::function<void(UINT)> notify)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      sorted_((style & CBS_SORT) != 0),
      notify_(std::move(notify)) {
  setFocusProxy(edit_);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (style & CBS_DISABLENOSCROLL) {
    // The scroll bar stays, disabled while every item fits.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar* bar = list_->verticalScrollBar();
    bar->setEnabled(false);
    connect(bar, &QAbstractSlider::rangeChanged, bar,
            [bar](int min, int max) { bar->setEnabled(max > min); });
  }
  if (!(style & CBS_AUTOHSCROLL)) edit_->setValidator(new FitWidthValidator(edit_));
  edit_->installEventFilter(this);

  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The list follows what is typed: the first item that begins with it, or none.
    Highlight(text.isEmpty() ? CB_ERR : Find(-1, text, false));
    notify_(CBN_EDITCHANGE);
  });
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!selecting_ && row >= 0) Select(row, true);
  });
  // A click on the item already selected brings its text back into the field.
  connect(list_, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
    if (index.row() == CurrentRow() && edit_->text() != list_->item(index.row())->text())
      Select(index.row(), true);
  });
}

int SimpleComboBox::AddString(const QString& text) {
  int row = list_->count();
  if (sorted_) {
    // After every item that does not sort after it, as the platform's sorted lists insert.
    const std::string key = text.toStdString();
    const auto less = AfxGetTextRules().pfnListLess;
    row = 0;
    while (row < list_->count() && !less(key, list_->item(row)->text().toStdString()))
      ++row;
  }
  list_->insertItem(row, text);
  FitList();
  return row;
}

int SimpleComboBox::Find(int startAfter, const QString& text, bool exact) const {
  const std::string key = text.toStdString();
  const auto equals = AfxGetTextRules().pfnListEquals;
  const int count = list_->count();
  const int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
  for (int k = 0; k < count; ++k) {
    const int i = (first + k) % count;
    const std::string item = list_->item(i)->text().toStdString();
    if (equals(exact ? item : item.substr(0, key.size()), key)) return i;
  }
  return CB_ERR;
}

void SimpleComboBox::Highlight(int row) {
  selecting_ = true;
  if (row < 0) {
    list_->clearSelection();
    list_->setCurrentRow(-1);
  } else {
    list_->setCurrentRow(row);
    list_->scrollToItem(list_->item(row));
  }
  selecting_ = false;
}

void SimpleComboBox::Select(int row, bool byUser) {
  Highlight(row);
  edit_->setText(list_->item(row)->text());
  if (byUser) {
    if (!edit_->hasFocus()) edit_->setFocus(Qt::MouseFocusReason);
    edit_->selectAll();
    notify_(CBN_SELCHANGE);
  }
}

int SimpleComboBox::CurrentRow() const {
  QListWidgetItem* item = list_->currentItem();
  return item && item->isSelected() ? list_->row(item) : CB_ERR;
}

void SimpleComboBox::resizeEvent(QResizeEvent*) { FitList(); }

void SimpleComboBox::FitList() {
  const int editHeight = std::min(edit_->sizeHint().height(), height());
  edit_->setGeometry(0, 0, width(), editHeight);
  // The list shows whole items only, as lists of the platform do: it ends after the last
  // item that fits.
  const int frame = 2 * list_->frameWidth();
  const int row = list_->count() > 0 ? list_->sizeHintForRow(0) : 0;
  int listHeight = height() - editHeight;
  if (row > 0 && listHeight > frame + row) listHeight = (listHeight - frame) / row * row + frame;
  list_->setGeometry(0, editHeight, width(), listHeight);
}

bool SimpleComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const int count = list_->count();
  const int page = std::max(1, list_->viewport()->height() /
                                   std::max(1, list_->sizeHintForRow(0)) - 1);
  int step = 0;
  switch (key->key()) {
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Down: step = 1; break;
    case Qt::Key_PageUp: step = -page; break;
    case Qt::Key_PageDown: step = page; break;
    default: return false;
  }
  // The arrows move the list's selection and show its text in the field.
  if (count > 0) {
    const int current = CurrentRow();
    const int row = current < 0 ? 0 : std::clamp(current + step, 0, count - 1);
    if (row != current) Select(row, true);
  }
  return true;
}

// --- Edit fields that do not scroll ----------------------------------------------------------

QValidator::State FitWidthValidator::validate(QString& input, int&) const {
  QStyleOptionFrame option;
  option.initFrom(edit_);
  option.rect = edit_->contentsRect();
  option.lineWidth =
      edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_)
                        : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect text = edit_->style()
                         ->subElementRect(QStyle::SE_LineEditContents, &option, edit_)
                         .marginsRemoved(edit_->textMargins());
  // Qt keeps two pixels on each side and one for the cursor.
  const int room = text.width() - 2 * 2 - 1;
  return edit_->fontMetrics().horizontalAdvance(input) <= room ? Acceptable : Invalid;
}

// --- Owner-drawn button ----------------------------------------------------------------------

OwnerDrawButton::OwnerDrawButton(QWidget* parent, int id) : QPushButton(parent), id_(id) {
  // A canvas: the platform's text on the platform's background for text.
  setBackgroundRole(QPalette::Base);
  setForegroundRole(QPalette::Text);
}

void OwnerDrawButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintScope scope(this, &painter);
  CWindowDC dc(this, &painter);
  // The erase that comes with an invalidation: only what is drawn now stays visible.
  dc.EraseBackground(CRect(0, 0, width(), height()));
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(id_);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = isEnabled() ? 0 : ODS_DISABLED;
  dis.hwndItem = this;
  dis.hDC = dc.GetSafeHdc();
  dis.rcItem = CRect(0, 0, width(), height());
  if (CWnd* parent = CWnd::FromHandlePermanent(parentWidget()))
    parent->SendMessage(WM_DRAWITEM, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&dis));
}

// --- Paints in progress ----------------------------------------------------------------------

namespace {
std::unordered_map<const QWidget*, QPainter*>& Painters() {
  static std::unordered_map<const QWidget*, QPainter*> painters;
  return painters;
}
}  // namespace

QPainter* ActivePainter(const QWidget* widget) {
  auto it = Painters().find(widget);
  return it == Painters().end() ? nullptr : it->second;
}

PaintScope::PaintScope(QWidget* widget, QPainter* painter) : widget_(widget) {
  Painters()[widget] = painter;
}

PaintScope::~PaintScope() { Painters().erase(widget_); }

}  // namespace afx

// --- Drawing contexts of windows -------------------------------------------------------------

namespace {

// The font a window context holds before the program selects one, as the system font is.
CFont* SystemFont() {
  static const std::unique_ptr<CFont> font = [] {
    auto f = std::make_unique<CFont>();
    LOGFONT lf{};
    lf.lfHeight = 16;
    lf.lfWeight = 700;
    std::strcpy(lf.lfFaceName, "System");
    f->CreateFontIndirect(&lf);
    return f;
  }();
  return font.get();
}

COLORREF ToColorRef(const QColor& c) {
  return static_cast<COLORREF>(c.red()) | (static_cast<COLORREF>(c.green()) << 8) |
         (static_cast<COLORREF>(c.blue()) << 16);
}

QRgb ToRgb(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

CWindowDC::CWindowDC(QWidget* widget, QPainter* painter) : widget_(widget), painter_(painter) {
  SelectObject(SystemFont());
  if (widget_) {
    const QPalette& palette = widget_->palette();
    SetTextColor(ToColorRef(palette.color(QPalette::Active, widget_->foregroundRole())));
    SetBkColor(ToColorRef(palette.color(QPalette::Active, widget_->backgroundRole())));
  }
}

CWindowDC::~CWindowDC() = default;

BOOL CWindowDC::DrawIcon(int x, int y, HICON hIcon) {
  if (!painter_ || !hIcon) return FALSE;
  painter_->drawImage(x, y, hIcon->Image(GetSystemMetrics(SM_CXICON)));
  return TRUE;
}

void CWindowDC::EraseBackground(const CRect& rect) {
  if (!painter_ || !widget_) return;
  painter_->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                     widget_->palette().color(QPalette::Active, widget_->backgroundRole()));
}

void CWindowDC::PutText(int x, int y, const gdi::MonoImage& text) {
  if (!painter_ || text.width <= 0 || text.height <= 0) return;
  QImage image(text.width, text.height, QImage::Format_Mono);
  for (int row = 0; row < text.height; ++row)
    std::memcpy(image.scanLine(row), text.bits.get() + static_cast<size_t>(row) * text.stride,
                static_cast<size_t>(text.stride));
  // Index 1 is ink; without a transparent background mode the cell takes the background.
  image.setColorTable({bk_mode_ == OPAQUE ? ToRgb(bk_color_) : qRgba(0, 0, 0, 0),
                       ToRgb(text_color_)});
  painter_->drawImage(x, y, image);
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : CWindowDC(pWnd ? pWnd->GetSafeHwnd() : nullptr,
                pWnd ? afx::ActivePainter(pWnd->GetSafeHwnd()) : nullptr) {}

CClientDC::CClientDC(CWnd* pWnd) : CWindowDC(pWnd ? pWnd->GetSafeHwnd() : nullptr, nullptr) {}
