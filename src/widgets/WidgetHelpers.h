#pragma once

#include <functional>
#include <utility>

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "platform/ObjectNames.h"

namespace marlix {

// Calls a function when the widget is clicked with the left button: labels and read-only boxes have
// no click of their own.
class ClickHook : public QObject
{
public:
    ClickHook(QWidget* widget, std::function<void()> clicked) : QObject(widget), m_clicked(std::move(clicked))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_clicked();
        return false;
    }

private:
    std::function<void()> m_clicked;
};

} // namespace marlix
