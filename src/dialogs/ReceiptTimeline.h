#pragma once
// An order run drawn on a line of time around its order second: zero at the second, each page or
// step a mark with its name, the wait's return, the add and the final press highlighted, each
// start-over marked. The axis is in milliseconds and runs from the first mark to the last, always
// with zero on it. Names that do not fit beside the others are left out (the marks stay); the add
// and the final press are named first.

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <vector>

namespace kiboro {

class ReceiptTimeline : public QWidget {
    Q_OBJECT

  public:
    enum class MarkKind { Page, WaitReturned, Added, FinalPressed, Retry };

    struct Mark {
        double ms = 0;  // after the order second
        QString label;
        MarkKind kind = MarkKind::Page;
    };

    // Marks whose time is not known (not a finite number) are left out.
    explicit ReceiptTimeline(std::vector<Mark> marks, QWidget* parent = nullptr);

    const std::vector<Mark>& Marks() const { return Marks_; }

    // The add and the final press stand out in this colour.
    static bool Highlighted(MarkKind kind);
    static QColor HighlightColor();

    // The ends of the axis, in milliseconds after the order second.
    double FirstMs() const { return FirstMs_; }
    double LastMs() const { return LastMs_; }
    // Where the time ms lies across the widget as wide as it is now.
    int XOf(double ms) const { return XOf(ms, width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // A mark's name placed in a row above the axis (row 0 nearest it); the mark's line runs up to it.
    struct PlacedLabel {
        std::size_t mark = 0;
        int row = 0;
        int left = 0;  // the name's extent, in pixels
        int right = 0;
    };

    int XOf(double ms, int width) const;
    std::vector<PlacedLabel> PlaceLabels(int width) const;
    int HeightFor(int rows) const;

    std::vector<Mark> Marks_;
    double FirstMs_ = 0;
    double LastMs_ = 0;
};

}  // namespace kiboro
