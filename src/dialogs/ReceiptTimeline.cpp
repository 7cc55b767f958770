#include "dialogs/ReceiptTimeline.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "core/Receipt.h"

namespace kiboro {
namespace {

constexpr int kMarginPx = 14;       // left and right of the axis, so that its ends' marks show whole
constexpr int kLabelGapPx = 8;      // between two names in a row
constexpr int kMarkBandPx = 12;     // between the lowest row of names and the axis
constexpr int kTickPx = 4;          // below the axis
constexpr int kMaxRows = 6;         // of names; past that, names are left out
constexpr int kTickSpacingPx = 80;  // the least room for one tick's number
constexpr double kMinSpanMs = 10;   // the axis of a run whose marks all lie together
constexpr int kPreferredWidthPx = 760;

const QColor kWaitColor(0x1f, 0x6f, 0xc0);
const QColor kRetryColor(0xd0, 0x7a, 0x00);

QFont NameFont(const QFont& base, ReceiptTimeline::MarkKind kind) {
    QFont font = base;
    font.setBold(ReceiptTimeline::Highlighted(kind));
    return font;
}

// A tick step of 1, 2 or 5 times a power of ten that puts at most about count ticks on span.
double TickStep(double span, int count) {
    const double rough = span / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double multiple : {1.0, 2.0, 5.0}) {
        if (multiple * power >= rough) return multiple * power;
    }
    return 10 * power;
}

QString TickText(double ms) {
    if (ms == 0) return QStringLiteral("0");
    const std::string text = core::SignedDecimal(ms);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ReceiptTimeline::ReceiptTimeline(std::vector<Mark> marks, QWidget* parent) : QWidget(parent) {
    std::erase_if(marks, [](const Mark& mark) { return !std::isfinite(mark.ms); });
    Marks_ = std::move(marks);
    for (const Mark& mark : Marks_) {
        FirstMs_ = std::min(FirstMs_, mark.ms);
        LastMs_ = std::max(LastMs_, mark.ms);
    }
    if (LastMs_ - FirstMs_ < kMinSpanMs) {
        const double middle = (FirstMs_ + LastMs_) / 2;
        FirstMs_ = middle - kMinSpanMs / 2;
        LastMs_ = middle + kMinSpanMs / 2;
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QString::fromUtf8("注文の秒のまわりの時間軸"));
}

bool ReceiptTimeline::Highlighted(MarkKind kind) {
    return kind == MarkKind::Added || kind == MarkKind::FinalPressed;
}

QColor ReceiptTimeline::HighlightColor() { return {0xd0, 0x20, 0x20}; }

int ReceiptTimeline::XOf(double ms, int width) const {
    // In halves, so that a damaged receipt's extreme times cannot overflow.
    const double fraction = (ms / 2 - FirstMs_ / 2) / (LastMs_ / 2 - FirstMs_ / 2);
    const int plot = std::max(width - 2 * kMarginPx, 1);
    return kMarginPx + static_cast<int>(std::lround(fraction * plot));
}

std::vector<ReceiptTimeline::PlacedLabel> ReceiptTimeline::PlaceLabels(int width) const {
    // The add and the final press are named first, then the rest in the order of time.
    std::vector<std::size_t> order(Marks_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Marks of one time keep their order: the index decides last.
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const bool highlightedA = Highlighted(Marks_[a].kind);
        const bool highlightedB = Highlighted(Marks_[b].kind);
        if (highlightedA != highlightedB) return highlightedA;
        if (Marks_[a].ms != Marks_[b].ms) return Marks_[a].ms < Marks_[b].ms;
        return a < b;
    });

    std::vector<PlacedLabel> placed;
    for (const std::size_t index : order) {
        const Mark& mark = Marks_[index];
        const int nameWidth = QFontMetrics(NameFont(font(), mark.kind)).horizontalAdvance(mark.label);
        PlacedLabel label{index, 0, 0, 0};
        label.left = std::clamp(XOf(mark.ms, width) - nameWidth / 2, 0, std::max(width - nameWidth, 0));
        label.right = label.left + nameWidth;
        for (label.row = 0; label.row < kMaxRows; ++label.row) {
            const bool free = std::none_of(placed.begin(), placed.end(), [&](const PlacedLabel& other) {
                return other.row == label.row && label.left < other.right + kLabelGapPx &&
                       other.left < label.right + kLabelGapPx;
            });
            if (free) break;
        }
        if (label.row < kMaxRows) placed.push_back(label);
    }
    return placed;
}

int ReceiptTimeline::HeightFor(int rows) const {
    const int line = fontMetrics().height();
    // The rows of names, the marks' band, the ticks with their numbers and the unit under them.
    return 4 + std::max(rows, 1) * line + kMarkBandPx + kTickPx + 2 * line + 4;
}

int ReceiptTimeline::heightForWidth(int width) const {
    int rows = 0;
    for (const PlacedLabel& label : PlaceLabels(width)) rows = std::max(rows, label.row + 1);
    return HeightFor(rows);
}

QSize ReceiptTimeline::sizeHint() const { return {kPreferredWidthPx, heightForWidth(kPreferredWidthPx)}; }

QSize ReceiptTimeline::minimumSizeHint() const { return {4 * kTickSpacingPx, HeightFor(1)}; }

void ReceiptTimeline::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int axisY = height() - (kTickPx + 2 * line + 4);
    const int rowsBottom = axisY - kMarkBandPx;
    const QColor textColor = palette().color(QPalette::WindowText);
    const QColor gridColor = palette().color(QPalette::Mid);

    // The ticks with their numbers, a number left out where it would run into the one before.
    const double step = TickStep(LastMs_ - FirstMs_, std::max((width() - 2 * kMarginPx) / kTickSpacingPx, 2));
    int numbersRight = -kLabelGapPx;
    // Counted in whole steps, so that 0 is a tick exactly.
    for (auto k = static_cast<long long>(std::ceil(FirstMs_ / step));
         static_cast<double>(k) * step <= LastMs_; ++k) {
        const double ms = static_cast<double>(k) * step;
        const int x = XOf(ms);
        painter.setPen(QPen(gridColor, 1, Qt::DotLine));
        painter.drawLine(x, 2, x, axisY);
        painter.setPen(textColor);
        painter.drawLine(x, axisY, x, axisY + kTickPx);
        const QString number = TickText(ms);
        const int numberWidth = metrics.horizontalAdvance(number);
        const int left = std::clamp(x - numberWidth / 2, 0, std::max(width() - numberWidth, 0));
        if (left >= numbersRight + kLabelGapPx) {
            painter.drawText(QRect(left, axisY + kTickPx, numberWidth, line), Qt::AlignCenter, number);
            numbersRight = left + numberWidth;
        }
    }
    painter.setPen(textColor);
    painter.drawLine(XOf(FirstMs_), axisY, XOf(LastMs_), axisY);
    painter.drawText(QRect(0, axisY + kTickPx + line, width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("注文の秒 (0) からのミリ秒"));
    // The order second itself.
    painter.setPen(QPen(textColor, 2));
    painter.drawLine(XOf(0), 2, XOf(0), axisY + kTickPx);

    const std::vector<PlacedLabel> labels = PlaceLabels(width());
    const auto colorOf = [&](MarkKind kind) {
        if (Highlighted(kind)) return HighlightColor();
        switch (kind) {
            case MarkKind::WaitReturned:
                return kWaitColor;
            case MarkKind::Retry:
                return kRetryColor;
            default:
                return textColor;
        }
    };
    // The lines first and the names over them, each on its own ground, so that a line running up to a
    // higher row's name passes behind the names below it; the highlighted ones on top.
    std::vector<std::size_t> drawOrder;
    drawOrder.reserve(Marks_.size());
    for (const bool highlighted : {false, true}) {
        for (std::size_t i = 0; i < Marks_.size(); ++i) {
            if (Highlighted(Marks_[i].kind) == highlighted) drawOrder.push_back(i);
        }
    }
    const auto labelOf = [&labels](std::size_t mark) {
        return std::find_if(labels.begin(), labels.end(),
                            [mark](const PlacedLabel& placed) { return placed.mark == mark; });
    };
    const auto rowTop = [&](int row) { return rowsBottom - (row + 1) * line; };
    for (const std::size_t i : drawOrder) {
        const Mark& mark = Marks_[i];
        const auto label = labelOf(i);
        const int top = label != labels.end() ? rowTop(label->row) + line : rowsBottom;
        const int x = XOf(mark.ms);
        const QColor color = colorOf(mark.kind);
        painter.setPen(QPen(color, Highlighted(mark.kind) ? 3 : 1,
                            mark.kind == MarkKind::Retry ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(x, top, x, axisY);
        painter.setPen(QPen(color, 1));
        painter.setBrush(color);
        painter.drawRect(x - 2, axisY - 2, 4, 4);
    }
    const QColor ground = palette().color(QPalette::Window);
    for (const std::size_t i : drawOrder) {
        const auto label = labelOf(i);
        if (label == labels.end()) continue;
        const Mark& mark = Marks_[i];
        const QRect box(label->left, rowTop(label->row), label->right - label->left, line);
        painter.fillRect(box, ground);
        painter.setPen(colorOf(mark.kind));
        painter.setFont(NameFont(font(), mark.kind));
        painter.drawText(box, Qt::AlignCenter, mark.label);
    }
}

}  // namespace kiboro
