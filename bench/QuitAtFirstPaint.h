#pragma once

// Ends the application at the first paint of the widget it watches, so that
// a whole process measures start-up to the window shown.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

class QuitAtFirstPaint : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QCoreApplication::exit(0);
        return false;
    }
};
