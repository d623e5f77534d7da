#pragma once

#include "domain/BrelkaExceptions.h"
#include "domain/HttpException.h"
#include "support/TestAsync.h"

#include <QString>

namespace testing {

struct Outcome {
    QString failureClass;  // "none" when the task succeeded
    QString message;       // the failure's text form
};

// Runs a task that may fail and names the class it failed with, for tables of expected failures.
template <typename T>
Outcome outcomeOf(QCoro::Task<T> task) {
    try {
        testing::waitFor(std::move(task));
        return {QStringLiteral("none"), {}};
    } catch (const BrelkaUnauthorizedException& e) {
        return {QStringLiteral("BrelkaUnauthorizedException"), e.message()};
    } catch (const BrelkaForbiddenException& e) {
        return {QStringLiteral("BrelkaForbiddenException"), e.message()};
    } catch (const BrelkaRateLimitException& e) {
        return {QStringLiteral("BrelkaRateLimitException"), e.message()};
    } catch (const BrelkaApiException& e) {
        return {QStringLiteral("BrelkaApiException"), e.message()};
    } catch (const HttpException& e) {
        return {QStringLiteral("HttpException"), e.message()};
    } catch (const AppException& e) {
        return {QStringLiteral("AppException"), e.message()};
    } catch (const std::exception& e) {
        return {QStringLiteral("std::exception"), QString::fromUtf8(e.what())};
    }
}

}  // namespace testing
