#pragma once

#include <QStringList>

// Benchmark articles generated inside the engine: one EXECUTE BLOCK per batch,
// so that a million articles cost a handful of statements, not millions of
// round trips.
//
// Article i (firstId <= i <= lastId) gets a name of its line's kind followed
// by i (e.g. "Queso añejo 4711"), line 1 + i mod 7, the main key 1000 + i, an
// EAN-13 ("7501", i in 8 digits, check digit) as second key, and a price in
// list 42. Each batch is meant to run in a transaction of its own.
namespace pesavanti::demoerp {

inline constexpr int syntheticBatchSize = 100000; // articles per EXECUTE BLOCK

QStringList syntheticArticleBatches(int firstId, int lastId);

} // namespace pesavanti::demoerp
