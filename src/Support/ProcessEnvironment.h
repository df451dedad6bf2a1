// The process environment as a map, for code that takes its variables as input.
#pragma once

#include <QMap>
#include <QString>

namespace vantel {

QMap<QString, QString> processEnvironment();

}  // namespace vantel
