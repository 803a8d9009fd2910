#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The installation report: lines in the order the steps add them. The window shows each line
// as it comes.
class TReport {
public:
    void Clear()
    {
        FLines.clear();
        if (OnClear)
            OnClear();
    }
    void Add(const QString& line)
    {
        FLines << line;
        if (OnAdd)
            OnAdd(line);
    }
    const QStringList& Lines() const { return FLines; }

    std::function<void()> OnClear;
    std::function<void(const QString&)> OnAdd;

private:
    QStringList FLines;
};
