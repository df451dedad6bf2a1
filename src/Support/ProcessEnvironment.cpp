/*
 * Copies the system environment into a map sorted by name; each call takes a fresh snapshot,
 * unaffected by later changes.
 */
#include "Support/ProcessEnvironment.h"

#include <QProcessEnvironment>

namespace vantel {

QMap<QString, QString> processEnvironment() {
    QMap<QString, QString> result;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) result.insert(key, environment.value(key));
    return result;
}

}  // namespace vantel
