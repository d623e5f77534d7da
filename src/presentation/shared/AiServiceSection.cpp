/*
 * Lets the user pick the AI service and edit, store and test the settings of an OpenAI-compatible
 * server. Edits pass through store() to the settings notifier, whose changed signal leads back to
 * refresh(), which redraws the form from the stored state. The API key takes a separate path
 * through the platform's credential store, and m_keyStored remembers just whether one exists.
 * listModels() and checkConnection() work on what the fields show at that moment, stored or not,
 * and report through showResult(). These steps are coroutines holding a QPointer to the widget,
 * because it can be destroyed while they wait.
 */
#include "presentation/shared/AiServiceSection.h"

#include "app/AppContainer.h"
#include "application/GetAiChatAnswerUseCase.h"
#include "domain/AiServiceException.h"
#include "domain/AiServiceSettings.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/AiExplanationSheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Enough of an answer to see that the server replied, without filling the card.
constexpr qsizetype shownReply = 80;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    kit::setTextStyle(*label, kit::TextStyle::Body);
    return label;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    kit::setTextStyle(*label, kit::TextStyle::Small);
    label->setWordWrap(true);
    return label;
}

QString failureText(const std::exception& e) {
    return aiFailureText(e);
}

}  // namespace

// Builds the whole form before the first refresh(), which dereferences most of the widgets made
// here. Whether a standard service exists is read once and then decides both the entries offered
// and the kind that refresh() shows.
AiServiceSection::AiServiceSection(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_standardAvailable(container.settings().hasStandardAiService()) {
    setObjectName(u"aiServiceSection"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto* serviceLabel = caption(u"サービス"_s, this);
    m_service = new QComboBox(this);
    m_service->setObjectName(u"aiServiceSelect"_s);
    m_service->setAccessibleName(u"サービス"_s);
    // Sized for at least 4 characters instead of the longest entry, so that a long service name
    // does not force the card wider than a narrow window.
    m_service->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_service->setMinimumContentsLength(4);
    // The kind travels as item data because an entry's index is not fixed: the compatible server
    // sits at index 1 when the standard service is offered and at index 0 when it is not.
    if (m_standardAvailable) m_service->addItem(u"標準サービス"_s, int(AiServiceKind::standard));
    m_service->addItem(u"OpenAI 互換サーバー"_s, int(AiServiceKind::openAiCompatible));
    serviceLabel->setBuddy(m_service);
    column->addWidget(serviceLabel);
    column->addWidget(m_service);
    // activated comes from the user's choice and not from setCurrentIndex(), so refresh() can
    // select an entry without storing it again.
    connect(m_service, &QComboBox::activated, this, [this](int index) {
        const auto kind = AiServiceKind(m_service->itemData(index).toInt());
        store(m_container.aiServiceSettingsProvider.read().state().withKind(kind));
    });

    // One parent for everything that concerns the server, so refresh() can show or hide the whole
    // group with a single call.
    m_server = new QWidget(this);
    m_server->setObjectName(u"aiServerSettings"_s);
    auto* server = new QVBoxLayout(m_server);
    server->setContentsMargins(0, 0, 0, 0);
    server->setSpacing(8);

    auto* baseUrlLabel = caption(u"ベース URL"_s, m_server);
    m_baseUrl = new QLineEdit(m_server);
    m_baseUrl->setObjectName(u"aiBaseUrlField"_s);
    m_baseUrl->setAccessibleName(u"ベース URL"_s);
    m_baseUrl->setPlaceholderText(u"https://api.openai.com/v1"_s);
    m_baseUrl->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    baseUrlLabel->setBuddy(m_baseUrl);
    server->addWidget(baseUrlLabel);
    server->addWidget(m_baseUrl);
    // Created hidden; refresh() decides from the stored address, not from each keystroke, whether
    // it shows.
    m_baseUrlError = note(u"http:// か https:// で始まるアドレスを入力してください"_s, m_server);
    m_baseUrlError->setObjectName(u"aiBaseUrlError"_s);
    kit::setTextStyle(*m_baseUrlError, kit::TextStyle::Error);
    m_baseUrlError->setWordWrap(true);
    m_baseUrlError->hide();
    server->addWidget(m_baseUrlError);
    server->addWidget(
        note(u"例: http://127.0.0.1:8080/v1（llama-server）、http://127.0.0.1:11434/v1（Ollama）、"
             "http://127.0.0.1:1234/v1（LM Studio）"_s,
             m_server));
    // Fires on Enter and on leaving the field. The comparison with the stored address means that
    // merely passing through the field writes nothing.
    connect(m_baseUrl, &QLineEdit::editingFinished, this, [this] {
        const AiServiceSettings& now = m_container.aiServiceSettingsProvider.read().state();
        if (m_baseUrl->text().trimmed() != now.baseUrl()) store(now.withBaseUrl(m_baseUrl->text()));
    });

    auto* modelLabel = caption(u"モデル"_s, m_server);
    m_model = new QComboBox(m_server);
    m_model->setObjectName(u"aiModelSelect"_s);
    m_model->setAccessibleName(u"モデル"_s);
    // A model can be typed freely, since a server may not list any. NoInsert keeps typed names out
    // of the list, which then holds just what the server returned.
    m_model->setEditable(true);
    m_model->setInsertPolicy(QComboBox::NoInsert);
    m_model->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_model->setMinimumContentsLength(4);
    m_model->lineEdit()->setPlaceholderText(u"例: gpt-4o-mini、llama3.2"_s);
    modelLabel->setBuddy(m_model);
    server->addWidget(modelLabel);
    server->addWidget(m_model);
    m_listModels = new kit::Button(u"モデル一覧を取得"_s, kit::ButtonVariant::Outlined, u"list", m_server);
    m_listModels->setObjectName(u"aiListModelsButton"_s);
    server->addWidget(m_listModels, 0, Qt::AlignLeft);
    // Shared by typing and by picking from the list. Surrounding spaces do not count as a change:
    // with "llama3.2" stored, " llama3.2 " writes nothing.
    const auto storeModel = [this] {
        const AiServiceSettings& now = m_container.aiServiceSettingsProvider.read().state();
        if (m_model->currentText().trimmed() != now.model()) store(now.withModel(m_model->currentText()));
    };
    connect(m_model->lineEdit(), &QLineEdit::editingFinished, this, storeModel);
    connect(m_model, &QComboBox::textActivated, this, storeModel);
    connect(m_listModels, &QPushButton::clicked, this, [this] { listModels(); });

    auto* keyLabel = caption(u"API キー"_s, m_server);
    m_apiKey = new QLineEdit(m_server);
    m_apiKey->setObjectName(u"aiApiKeyField"_s);
    m_apiKey->setAccessibleName(u"API キー"_s);
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKey->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    keyLabel->setBuddy(m_apiKey);
    server->addWidget(keyLabel);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyRow->addWidget(m_apiKey, 1);
    m_saveKey = new kit::Button(u"保存"_s, kit::ButtonVariant::Tonal, {}, m_server);
    m_saveKey->setObjectName(u"aiApiKeySaveButton"_s);
    keyRow->addWidget(m_saveKey);
    server->addLayout(keyRow);
    auto* keyStateRow = new QHBoxLayout;
    keyStateRow->setSpacing(8);
    m_keyState = note(QString(), m_server);
    m_keyState->setObjectName(u"aiApiKeyState"_s);
    keyStateRow->addWidget(m_keyState, 1);
    m_removeKey = new kit::Button(u"キーを削除"_s, kit::ButtonVariant::DangerText, u"delete", m_server);
    m_removeKey->setObjectName(u"aiApiKeyRemoveButton"_s);
    // Stays hidden until loadKeyState() or saveKey() has found or stored a key.
    m_removeKey->hide();
    keyStateRow->addWidget(m_removeKey);
    server->addLayout(keyStateRow);
    // Leaving the field saves the key as well, so the button is not the only way to store it;
    // saveKey() copes with both signals arriving for one entry.
    connect(m_apiKey, &QLineEdit::editingFinished, this, [this] { saveKey(); });
    connect(m_saveKey, &QPushButton::clicked, this, [this] { saveKey(); });
    connect(m_removeKey, &QPushButton::clicked, this, [this] { removeKey(); });

    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(8);
    m_check = new kit::Button(u"接続を確認"_s, kit::ButtonVariant::Tonal, u"network_check", m_server);
    m_check->setObjectName(u"aiCheckButton"_s);
    checkRow->addWidget(m_check);
    checkRow->addStretch(1);
    server->addLayout(checkRow);
    connect(m_check, &QPushButton::clicked, this, [this] { checkConnection(); });
    auto* resultRow = new QHBoxLayout;
    resultRow->setSpacing(8);
    m_result = note(QString(), m_server);
    m_result->setObjectName(u"aiCheckResult"_s);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_result->hide();
    resultRow->addWidget(m_result, 1);
    m_resultDetail = new kit::Button(u"エラー詳細"_s, kit::ButtonVariant::Text, u"info", m_server);
    m_resultDetail->setObjectName(u"aiCheckDetailButton"_s);
    m_resultDetail->hide();
    resultRow->addWidget(m_resultDetail, 0, Qt::AlignTop);
    server->addLayout(resultRow);
    // m_detail is read at the click, so the sheet shows the detail of the latest result rather
    // than the one present when the button was made.
    connect(m_resultDetail, &QPushButton::clicked, this, [this] { showAiErrorDetail(this, m_detail); });
    column->addWidget(m_server);

    m_destination = note(QString(), this);
    m_destination->setObjectName(u"aiDestinationLabel"_s);
    m_destination->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_destination);

    AiServiceSettingsNotifier& settings = m_container.aiServiceSettingsProvider.read();
    // Also follows changes made to the settings from outside this widget.
    connect(&settings, &AiServiceSettingsNotifier::changed, this, &AiServiceSection::refresh);
    refresh();
    // The credential store answers asynchronously, so the form first appears as if no key were
    // stored and is corrected once the answer is in.
    loadKeyState();
}

// The section is a child of the card, so the caller has just the card to place and to own.
kit::Card* AiServiceSection::card(AppContainer& container, QWidget* parent) {
    auto* card = new kit::Card(parent);
    card->setObjectName(u"aiServiceCard"_s);
    card->contentLayout()->addWidget(new AiServiceSection(container, card));
    return card;
}

// Brings the form in line with the stored settings and m_keyStored. It stores nothing itself, so
// it may run any number of times; code that changes m_keyStored has to call it afterwards, as the
// notifier knows nothing of the key.
void AiServiceSection::refresh() {
    const AiServiceSettings& settings = m_container.aiServiceSettingsProvider.read().state();
    const AiServiceKind kind = settings.effectiveKind(m_standardAvailable);
    {
        const QSignalBlocker blocker(m_service);
        m_service->setCurrentIndex(m_service->findData(int(kind)));
    }
    m_server->setVisible(kind == AiServiceKind::openAiCompatible);
    // A field with the focus is left alone: a change arriving while the user types would otherwise
    // replace the half-written text.
    if (!m_baseUrl->hasFocus()) m_baseUrl->setText(settings.baseUrl());
    if (!m_model->lineEdit()->hasFocus()) {
        // Silences the combo box while its text is set from the stored model, so the update does
        // not look like an edit to listeners of the box.
        const QSignalBlocker blocker(m_model);
        m_model->setEditText(settings.model());
    }
    const std::optional<QUrl> url = aiServerUrl(settings.baseUrl());
    // An empty address counts as not yet filled in and gets no error; the message is for text that
    // aiServerUrl() could not turn into a URL.
    m_baseUrlError->setVisible(!settings.baseUrl().isEmpty() && !url);

    QString destination;
    // The order matters: the check for this computer comes before the one for http, so a local
    // server reached over plain http is described as local instead of drawing the warning about an
    // unencrypted connection.
    if (kind == AiServiceKind::standard) {
        destination = u"送信先: 標準サービス（%1）"_s.arg(m_container.settings().apiBaseUrl.host());
    } else if (!url) {
        destination = u"送信先: 未設定"_s;
    } else if (isOnThisComputer(*url)) {
        destination = u"送信先: %1（この PC 内）"_s.arg(url->toString());
    } else if (url->scheme() == u"http"_s) {
        destination = u"送信先: %1（暗号化されていない接続です）"_s.arg(url->toString());
    } else {
        destination = u"送信先: %1"_s.arg(url->toString());
    }
    m_destination->setText(destination);
    m_destination->setAccessibleName(destination);

    // The key itself is not put back into the field; text, placeholder and the delete button tell
    // the user whether one is stored.
    m_keyState->setText(m_keyStored ? u"API キーは保存済みです。変えるときだけ入力してください。"_s
                                    : u"API キーは未設定です（ローカルのサーバーには不要です）。"_s);
    m_apiKey->setPlaceholderText(m_keyStored ? u"保存済み"_s : u"未設定"_s);
    m_removeKey->setVisible(m_keyStored);
}

// Replaces the previous result completely, including its detail. The detail button needs both a
// failure and a non-empty detail, so a later success hides it again.
void AiServiceSection::showResult(const QString& text, bool failed, const QString& detail) {
    m_result->setText(text);
    m_result->setAccessibleName(text);
    kit::setTextStyle(*m_result, failed ? kit::TextStyle::Error : kit::TextStyle::Small);
    m_result->setWordWrap(true);
    m_result->show();
    m_detail = detail;
    m_resultDetail->setVisible(failed && !detail.isEmpty());
}

// Starts from the stored settings and overrides the address and the model, so the other values
// stay as stored. Nothing is written back, which lets a connection be tried before its settings
// are kept.
AiServiceSettings AiServiceSection::fromFields() const {
    return m_container.aiServiceSettingsProvider.read()
        .state()
        .withBaseUrl(m_baseUrl->text())
        .withModel(m_model->currentText());
}

// Takes the settings by value, so the coroutine owns them while it waits and the caller's
// temporary may go away.
QCoro::Task<> AiServiceSection::store(AiServiceSettings settings) {
    QPointer self(this);
    try {
        co_await m_container.aiServiceSettingsProvider.read().update(std::move(settings));
    } catch (const std::exception& e) {
        if (self) kit::showSnackbar(this, u"AI の設定を保存できませんでした: "_s + failureText(e));
    }
    // Runs after a failure too, which returns the fields without focus to what is really stored.
    if (self) refresh();
}

// A store that cannot be read is logged and treated like one without a key, so the rest of the
// form stays usable and no message interrupts the user.
QCoro::Task<> AiServiceSection::loadKeyState() {
    QPointer self(this);
    bool stored = false;
    try {
        stored = (co_await m_container.platform().credentialStore->read(aiApiKeyCredentialName)).has_value();
    } catch (const std::exception& e) {
        qWarning("AiServiceSection: the credential store could not be read: %s", e.what());
    }
    if (!self) co_return;
    m_keyStored = stored;
    refresh();
}

// Keeps a typed key in the credential store. After a failure m_keyStored is unchanged, and the key
// has to be typed again because the field is already empty.
QCoro::Task<> AiServiceSection::saveKey() {
    QPointer self(this);
    const QString key = m_apiKey->text().trimmed();
    // An empty field leaves a stored key untouched; removing it is removeKey()'s task. This also
    // absorbs the second call when a click on the save button takes the focus from the field: the
    // first call has cleared the text by then.
    if (key.isEmpty()) co_return;
    // Cleared at once, so the key is not on screen while the store works.
    m_apiKey->clear();
    try {
        co_await m_container.platform().credentialStore->write(aiApiKeyCredentialName, key);
    } catch (const std::exception& e) {
        if (self) kit::showSnackbar(this, u"API キーを保存できませんでした: "_s + failureText(e));
        co_return;
    }
    if (!self) co_return;
    m_keyStored = true;
    refresh();
    kit::showSnackbar(this, u"API キーを保存しました"_s, kit::SnackbarDuration::Short);
}

// The state changes after the store has confirmed the removal, so a failure leaves the key shown
// as saved.
QCoro::Task<> AiServiceSection::removeKey() {
    QPointer self(this);
    try {
        co_await m_container.platform().credentialStore->remove(aiApiKeyCredentialName);
    } catch (const std::exception& e) {
        if (self) kit::showSnackbar(this, u"API キーを削除できませんでした: "_s + failureText(e));
        co_return;
    }
    if (!self) co_return;
    m_keyStored = false;
    refresh();
    kit::showSnackbar(this, u"API キーを削除しました"_s, kit::SnackbarDuration::Short);
}

// Asks the server in the fields for its models and fills the drop-down without losing what the
// user typed.
QCoro::Task<> AiServiceSection::listModels() {
    QPointer self(this);
    // A fixed name takes the place of the model, so listing works the same whether the model field
    // is filled or still empty.
    const AiServiceSettings settings = fromFields().withModel(u"-"_s);
    m_listModels->setBusy(true);
    QStringList names;
    std::optional<AiServiceException> failure;
    try {
        // No stored key is passed on as an empty string, since a local server may not need one.
        const std::optional<QString> key =
            co_await m_container.platform().credentialStore->read(aiApiKeyCredentialName);
        const AiChatServer server = GetAiChatAnswerUseCase::serverFrom(settings, key.value_or(QString()));
        names = co_await m_container.aiChatClientProvider.read().listModels(server);
    } catch (const AiServiceException& e) {
        // Failures are carried out of the try block so that the check of self and the end of the
        // busy state are written once. Other exceptions become a connection failure, giving one
        // type to report below.
        failure = e;
    } catch (const std::exception& e) {
        failure = AiServiceException(AiServiceException::Kind::connection, failureText(e));
    }
    if (!self) co_return;
    m_listModels->setBusy(false);
    if (failure) {
        showResult(u"モデル一覧を取得できませんでした: "_s + failure->message(), true, failure->detail());
        co_return;
    }
    // Read after the wait, so text typed while the server was answering is kept as well.
    const QString typed = m_model->currentText();
    {
        // clear() and addItems() change the edit text of an editable box, hence the typed text is
        // put back last, with the box's signals held back throughout.
        const QSignalBlocker blocker(m_model);
        m_model->clear();
        m_model->addItems(names);
        m_model->setEditText(typed);
    }
    showResult(names.isEmpty() ? u"このサーバーはモデルを返しませんでした。モデル名を入力してください。"_s
                               : u"%1 個のモデルが見つかりました。一覧から選べます。"_s.arg(names.size()),
               false);
    // Only a blank field takes the first name. Choosing it in code emits no textActivated, so it
    // has to be stored explicitly.
    if (!names.isEmpty() && typed.trimmed().isEmpty()) {
        m_model->setCurrentIndex(0);
        store(m_container.aiServiceSettingsProvider.read().state().withModel(names.first()));
    }
}

// Sends a request with the settings in the fields and the stored key, and shows the beginning of
// the reply as proof that server, model and key work together.
QCoro::Task<> AiServiceSection::checkConnection() {
    QPointer self(this);
    const AiServiceSettings settings = fromFields();
    m_check->setBusy(true);
    // Replaces an earlier result at once, so an old success or error is not mistaken for the
    // outcome of this check.
    showResult(u"確認しています…"_s, false);
    QString reply;
    std::optional<AiServiceException> failure;
    try {
        const std::optional<QString> key =
            co_await m_container.platform().credentialStore->read(aiApiKeyCredentialName);
        const AiChatServer server = GetAiChatAnswerUseCase::serverFrom(settings, key.value_or(QString()));
        reply = co_await m_container.getAiChatAnswerUseCaseProvider.read().checkConnection(server);
    } catch (const AiServiceException& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = AiServiceException(AiServiceException::Kind::connection, failureText(e));
    }
    if (!self) co_return;
    m_check->setBusy(false);
    if (failure) {
        showResult(failure->message(), true, failure->detail());
        co_return;
    }
    // Line breaks and runs of spaces become single spaces first, so the limit counts visible text:
    // a reply of 200 characters is cut to 80 plus the ellipsis, one of exactly 80 stays whole.
    QString shown = reply.simplified();
    if (shown.size() > shownReply) shown = shown.first(shownReply) + u"…"_s;
    // Both values go into a single arg() call, which replaces the markers together; a "%2" inside
    // the model name is therefore not taken for the place of the reply.
    showResult(u"接続できました（モデル: %1）。応答: 「%2」"_s.arg(settings.model(), shown), false);
}
