#pragma once

#include <QObject>
#include <QString>

// The percentage text beside a progress bar. The core has no widgets: the window hands in an
// adapter around its own label.
class TProgressLabel : public QObject {
public:
    using QObject::QObject;
    virtual void SetText(const QString& text) = 0;
    virtual void SetVisible(bool visible) = 0;
};
