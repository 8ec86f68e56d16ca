#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "settings/WindowLayout.h"

namespace marlix::ui {

// Moves the form with the pointer while its title is held, and keeps it inside its parent when
// it is dropped.
class FormDrag : public QObject
{
public:
    FormDrag(QWidget* form, QWidget* handle) : QObject(handle), m_form(form) { handle->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switch (type) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_pressed = mouse->globalPosition().toPoint();
            m_dragging = true;
            return true;
        case QEvent::MouseMove:
            if (!m_dragging)
                return false;
            moveBy(mouse->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            if (!m_dragging || mouse->button() != Qt::LeftButton)
                return false;
            m_dragging = false;
            moveBy(mouse->globalPosition().toPoint());
            m_form->move(keptInside(m_form->pos(), m_form->size(), m_form->parentWidget()->size()));
            return true;
        default:
            return false;
        }
    }

private:
    void moveBy(QPoint pointer)
    {
        m_form->move(m_form->pos() + pointer - m_pressed);
        m_pressed = pointer;
    }

    QWidget* m_form;
    QPoint m_pressed;
    bool m_dragging = false;
};

} // namespace marlix::ui
