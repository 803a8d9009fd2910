#pragma once

#include <QString>

// The two messages of the calibration frame. The link has no widgets: the window implements
// this with message boxes, tests answer it directly. Both calls return once the user has
// acknowledged the message.
class TCalibrationPrompt {
public:
    virtual ~TCalibrationPrompt() = default;
    // An error box with an Abort button.
    virtual void ShowError(const QString& text) = 0;
    // An information box with an OK button.
    virtual void ShowInformation(const QString& text) = 0;
};
