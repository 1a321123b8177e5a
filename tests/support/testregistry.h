#pragma once

// Lets one test program per area hold several QtTest classes: each test file
// registers its class with PESAVANTI_REGISTER_TEST(Class), and the program's
// main() calls pesavanti::test::runAll().

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace pesavanti::test {

using Factory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<Factory> &registeredTests()
{
    static std::vector<Factory> tests;
    return tests;
}

struct Registration {
    explicit Registration(Factory factory) { registeredTests().push_back(std::move(factory)); }
};

// Runs every registered class (only the one PESAVANTI_TEST_CLASS names, when
// set); the result is the number of failed classes.
inline int runAll(int argc, char **argv)
{
    int failed = 0;
    const QByteArray only = qgetenv("PESAVANTI_TEST_CLASS");
    for (const Factory &factory : registeredTests()) {
        const std::unique_ptr<QObject> test = factory();
        if (!only.isEmpty() && only != test->metaObject()->className())
            continue;
        if (QTest::qExec(test.get(), argc, argv) != 0)
            ++failed;
    }
    return failed;
}

} // namespace pesavanti::test

#define PESAVANTI_REGISTER_TEST(Class)                                                             \
    static const pesavanti::test::Registration registration_##Class(                               \
        [] { return std::make_unique<Class>(); });
