// A segmented picker: one checkable segment per option, exactly one chosen. chosen()
// reports only the user's picks; setCurrent() follows the stored value quietly. The
// picker's title is its accessible name; each segment is a button named by its option.
#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractButton;

namespace vantel {

class SettingsSegmented : public QWidget {
    Q_OBJECT
public:
    SettingsSegmented(const QString& title, const QStringList& options, int current,
                      QWidget* parent = nullptr);

    void setOptions(const QStringList& options, int current);
    void setCurrent(int index);
    int current() const { return current_; }
    QStringList options() const { return options_; }
    QAbstractButton* segment(int index) const;

Q_SIGNALS:
    void chosen(int index);

private:
    QStringList options_;
    std::vector<QAbstractButton*> segments_;
    int current_ = -1;
};

}  // namespace vantel
