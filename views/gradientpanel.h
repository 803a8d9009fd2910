#pragma once

#include <QColor>
#include <QWidget>

enum TGradientOrientation { goHorizontal, goVertical };

// A band of colour running from ColorBegin to ColorEnd across its width (horizontal) or down
// its height (vertical), painted as 256 equal steps. Children (a caption label) sit on it.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int Bands = 256;

    explicit TGradientPanel(QWidget* parent = nullptr);

    QColor ColorBegin() const { return FColorBegin; }
    void SetColorBegin(const QColor& color);
    QColor ColorEnd() const { return FColorEnd; }
    void SetColorEnd(const QColor& color);
    TGradientOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TGradientOrientation orientation);

    // Colour of band i (0..255): each channel begin + i * (end - begin) / 256, truncated.
    static QColor BandColor(const QColor& begin, const QColor& end, int band);
    // First pixel of band i along a length: i * length / 256.
    static int BandStart(int band, int length) { return int(qint64(band) * length / Bands); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FColorBegin = Qt::white;
    QColor FColorEnd = QColor(255, 255, 0);
    TGradientOrientation FOrientation = goHorizontal;
};
