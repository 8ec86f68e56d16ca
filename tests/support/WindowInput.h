#pragma once

#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace marlix::test {

// A named control of a window; a control that is not there ends the test run, as a window without
// it is not the window under test.
template <typename W> W* control(QWidget& window, const char* name)
{
    auto* found = window.findChild<W*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Types into a box as the user does, replacing what it held.
inline void typeInto(QWidget& window, const char* box, const QString& text)
{
    auto* edit = control<QLineEdit>(window, box);
    edit->clear();
    // Key clicks carry Latin-1 only; other letters come as an input method gives them.
    if (text.toLatin1() == text.toUtf8())
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

inline void clickButton(QWidget& window, const char* button)
{
    QTest::mouseClick(control<QPushButton>(window, button), Qt::LeftButton);
}

// The first visible top-level window of the type that passes the test, or null.
template <typename W> W* visibleWindow(const std::function<bool(const W&)>& wanted = {})
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* typed = qobject_cast<W*>(window);
        if (typed && typed->isVisible() && (!wanted || wanted(*typed)))
            return typed;
    }
    return nullptr;
}

} // namespace marlix::test
