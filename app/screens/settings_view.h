#pragma once

#include "app/screens/controller_view.h"
#include "app/services/tts/voice.h"

#include <QStringList>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace quib {

class ConfirmDialog;
class DangerSection;
class EngineSection;
class ListeningSection;
class MoreSection;
class PermissionsList;
class PermissionsSection;
class SettingsSection;
class SwitchRow;
class VoiceSection;
class YouSection;

// The settings: a fixed header (Quib, "Ajustes", "Listo") over one scrolling page of section
// cards (app/screens/settings/). Every control writes straight through Settings::update or calls
// a controller operation. The view follows the settings' own notifications as well as the
// controller's, so a control shows its new value at once.
class SettingsView : public ControllerView {
    Q_OBJECT

public:
    explicit SettingsView(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    // What the sections are made of, for whoever needs to find them.
    QLineEdit* nameField() const;
    SwitchRow* listenRow() const;
    SwitchRow* wanderRow() const;
    SwitchRow* speakRow() const;
    SwitchRow* autostartRow() const;
    QLabel* idleLabel() const;
    QSlider* idleSlider() const;
    QSlider* rateSlider() const;
    QSlider* pitchSlider() const;
    QComboBox* voiceBox() const;
    PermissionsList* permissions() const;
    ConfirmDialog* resetDialog() const;
    EngineSection* engineSection() const { return engine_; }
    const std::vector<Voice>& voices() const;
    QStringList sectionTitles() const;
    // The page's scroll area; it opens where the controller's settingsPlace says.
    QScrollArea* scrollArea() const { return scroll_; }

    // Asks before wiping everything.
    void confirmReset();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    void scrollToPlace();
    QWidget* buildPage();
    template <typename Section>
    Section* add(Section* section);

    std::vector<SettingsSection*> sections_;
    QScrollArea* scroll_ = nullptr;
    bool placed_ = false;
    bool following_ = false; // keeping the permissions at the top until the user scrolls
    YouSection* you_ = nullptr;
    ListeningSection* listening_ = nullptr;
    VoiceSection* voice_ = nullptr;
    PermissionsSection* permissions_ = nullptr;
    MoreSection* more_ = nullptr;
    DangerSection* danger_ = nullptr;
    EngineSection* engine_ = nullptr;
};

} // namespace quib
