/*
 * Shows a real search page over an application container wired to the fake platform and a local
 * fake service, then drives it with synthetic input. Construction order matters: the service
 * address goes into the settings before the container is built, and the container exists before
 * the page that uses it.
 */
#include "support/AiSearchHarness.h"
#include "support/Shots.h"

#include "presentation/SearchPage.h"
#include "presentation/kit/Animations.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/Snackbar.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

AiSearchHarness::AiSearchHarness() : web(*fake.clock) {
    // The same token that signIn() puts in the account, so the fake service recognizes the user it
    // stands for.
    web.acceptedIdTokens.insert(u"id-token"_s);
    AppSettings settings = AppSettings::fromBuild();
    settings.serviceBaseUrl = web.baseUrl();
    settings.apiBaseUrl = web.baseUrl();
    // Moves fake.platform out, so it must not be used through `fake` after this.
    container = std::make_unique<AppContainer>(settings, std::move(fake.platform));
    kit::setAnimationsEnabled(false);
    stack = new QStackedWidget;
    navigator = new Navigator(*stack, &window);
    window.setCentralWidget(stack);
    window.resize(1100, 760);
    window.show();
    page = new SearchPage(*container);
    navigator->setHome(page);
}

void AiSearchHarness::signIn() {
    container->googleAccountProvider.set(GoogleAccount{
        .displayName = u"User"_s, .email = u"kim@example.com"_s, .id = u"42"_s, .idToken = u"id-token"_s});
}

void AiSearchHarness::type(const QString& text) {
    auto* field = page->findChild<QLineEdit*>(u"searchField"_s);
    field->setFocus();
    // Delivers the text as one committed input method string, so Japanese needs no key mapping and
    // no key events are sent.
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QCoreApplication::sendEvent(field, &typed);
}

bool AiSearchHarness::tapChip(const QString& key) {
    auto* chip = page->findChild<kit::Chip*>(u"linkChip_"_s + key);
    if (!chip) return false;
    QTest::mouseClick(chip, Qt::LeftButton);
    return true;
}

QString AiSearchHarness::snackbar() const {
    const kit::Snackbar* bar = kit::Snackbar::find(&window);
    return bar && bar->isShowingMessage() ? bar->message() : QString();
}

bool AiSearchHarness::shoot(const QString& name) {
    return shots::save(window, name);
}
