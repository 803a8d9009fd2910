#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class TExchangeQueue;
class TViewHost;

// The "Change Origin" view: four repeating arrow buttons (and the arrow keys) move the cutter's
// origin in steps of 10 mm or half an inch, and the label shows where it is. On entry the view
// measures how far the origin can move across the media.
class TOriginView : public QWidget {
    Q_OBJECT
public:
    enum TDirection { drDown, drUp, drLeft, drRight };

    explicit TOriginView(QWidget* parent = nullptr);

    void SetHost(TViewHost* host);

    // Measures the origin and the media; the link stays open for the idle timer. False at the
    // first failed request and without media (OnNoMedia is told first).
    bool LoadOrigin(TViewHost& host);

    // One step in a direction, as the arrow button does it: queued behind any exchange under
    // way; a direction already waiting is not queued twice.
    void Move(TDirection direction);

    // "X : 12 mm   Y : 34 mm", or in inches with two decimals.
    static QString PositionText(int x, int y, bool metric, bool thousands);

    // Positions in 0.1 mm.
    int OriginX() const { return FOriginX; }
    int OriginY() const { return FOriginY; }
    int MediaLength() const { return FMediaLength; }
    int MediaWidth() const { return FMediaWidth; }
    static constexpr int MaxOriginX = 500000;

    QLabel* PositionLabel() const { return lblOrigin; }
    QToolButton* Arrow(TDirection direction) const { return FArrows[direction]; }
    TExchangeQueue* Queue() const { return FQueue; }

    // The cutter has no media: the text to show in an error box with a single Abort button.
    std::function<void(const QString& text)> OnNoMedia;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool Measure(TViewHost& host);
    bool ReadPosition(TViewHost& host, int* along, int* across);
    bool Reopen(TViewHost& host, bool encapsulated);
    void RunMove(TDirection direction);
    void EnableArrows(bool enabled);
    void ShowPosition();

    TViewHost* FHost = nullptr;
    TExchangeQueue* FQueue = nullptr;
    QLabel* lblOrigin = nullptr;
    QToolButton* FArrows[4] = {};
    int FOriginX = 0;
    int FOriginY = 0;
    int FMediaLength = 0;
    int FMediaWidth = 0;
};
