/*
 * Speaks announcements through one label: setHost() places it in a window, deliver() changes its
 * text and raises the events. The window owns the label as its parent, and the QPointer becomes
 * null when the label goes, after which deliver() does nothing.
 */
#include "Appearance/Views/AccessibleAnnouncer.h"

#include <QAccessible>
#include <QLabel>

namespace vantel {

void AccessibleAnnouncer::setHost(QWidget* window) {
    // Removes the label from the former window; on the first call this deletes null, which does
    // nothing.
    delete label_.data();
    if (window == nullptr) return;
    label_ = new QLabel(window);
    label_->setObjectName(QStringLiteral("vantelLiveLabel"));
    label_->setGeometry(0, 0, 1, 1);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setStyleSheet(QStringLiteral("color: transparent; background: transparent;"));
    label_->show();
}

QString AccessibleAnnouncer::lastText() const {
    return label_ ? label_->text() : QString();
}

void AccessibleAnnouncer::deliver(const Announcement& announcement) {
    if (!label_) return;
    label_->setText(announcement.text);
    label_->setAccessibleName(announcement.text);
    QAccessibleEvent nameChanged(label_.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    QAccessibleEvent alert(label_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace vantel
