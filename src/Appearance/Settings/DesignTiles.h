// The row of design tiles of the Appearance page: one small picture button per design,
// painted in that design's background, text and accent, Custom only while it is the
// current design. Choosing a tile applies its design; choosing Custom does nothing.
#pragma once

#include "Appearance/DesignPreset.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <vector>

namespace vantel {

class PreferencesStore;

class DesignTile : public QAbstractButton {
    Q_OBJECT
public:
    DesignTile(DesignPreset preset, QWidget* parent = nullptr);
    DesignPreset preset() const { return preset_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setSwatch(QColor background, QColor text, QColor accent);

    QSize sizeHint() const override;
    // Never narrower than its name, drawn bold when chosen: a tile cuts no name.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesignPreset preset_;
    bool selected_ = false;
    QColor background_, text_, accent_;
};

class DesignTiles : public QWidget {
    Q_OBJECT
public:
    explicit DesignTiles(PreferencesStore& preferences, QWidget* parent = nullptr);

    static QString title(DesignPreset preset);
    // Every design in order, Custom only while it is current.
    static std::vector<DesignPreset> presets(DesignPreset current);
    struct Swatch {
        QColor background, text, accent;
    };
    static Swatch swatch(DesignPreset preset, const PreferencesStore& preferences, const QWidget* widget);

    const std::vector<DesignTile*>& tiles() const { return tiles_; }
    void sync();

protected:
    bool event(QEvent* event) override;

private:
    PreferencesStore& preferences_;
    std::vector<DesignTile*> tiles_;
    std::vector<DesignPreset> shown_;
};

}  // namespace vantel
