#pragma once

#include <QCoroTask>
#include <QWidget>

class AppContainer;
class AiServiceSettings;
class QComboBox;
class QLabel;
class QLineEdit;

namespace kit {
class Button;
class Card;
}  // namespace kit

// The settings screen's "AI" card: which service answers ("標準サービス" when the build has one, or an
// "OpenAI 互換サーバー" with its base URL, model and API key), a check of the connection, and the address the
// words are sent to. The API key goes to the credential store only and is never shown again once saved.
class AiServiceSection final : public QWidget {
    Q_OBJECT

public:
    explicit AiServiceSection(AppContainer& container, QWidget* parent = nullptr);
    // The section in its card, as the settings screen shows it.
    static kit::Card* card(AppContainer& container, QWidget* parent);

private:
    void refresh();
    void showResult(const QString& text, bool failed, const QString& detail = {});
    QCoro::Task<> store(AiServiceSettings settings);
    QCoro::Task<> loadKeyState();
    QCoro::Task<> saveKey();
    QCoro::Task<> removeKey();
    QCoro::Task<> listModels();
    QCoro::Task<> checkConnection();
    // The settings as the fields now show them.
    AiServiceSettings fromFields() const;

    AppContainer& m_container;
    bool m_standardAvailable;
    bool m_keyStored = false;
    QString m_detail;
    QComboBox* m_service;
    QWidget* m_server;
    QLineEdit* m_baseUrl;
    QLabel* m_baseUrlError;
    QComboBox* m_model;
    kit::Button* m_listModels;
    QLineEdit* m_apiKey;
    kit::Button* m_saveKey;
    kit::Button* m_removeKey;
    QLabel* m_keyState;
    kit::Button* m_check;
    QLabel* m_result;
    kit::Button* m_resultDetail;
    QLabel* m_destination;
};
