#pragma once

#include <QLatin1String>
#include <QObject>

namespace marlix {

// Gives the control (or any object) its name (objectName), the one the tests and tools find it by.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace marlix
