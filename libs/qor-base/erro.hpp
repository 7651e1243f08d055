#pragma once
// Errors are values: each module has one error type with a Portuguese `texto()`,
// and lower layers' errors convert into it. These macros propagate an error
// without ceremony.
#include <expected>
#include <utility>

// `auto x = QOR_TRY(f());` returns f()'s error from the enclosing function, or
// yields its value. Not for coroutines: use QOR_CO_TRY there.
#define QOR_TRY(...)                                                        \
  ({                                                                        \
    auto&& qor_try_r_ = (__VA_ARGS__);                                      \
    if (!qor_try_r_) return ::std::unexpected(std::move(qor_try_r_).error()); \
    std::move(qor_try_r_).value();                                          \
  })

#define QOR_CONCAT_(a, b) a##b
#define QOR_CONCAT(a, b) QOR_CONCAT_(a, b)

// `QOR_CO_TRY(x, co_await abrir());` declares x from the value, or co_returns
// the error. A statement, so it is safe around co_await.
#define QOR_CO_TRY(var, ...)                                               \
  auto QOR_CONCAT(var, _qor_r) = (__VA_ARGS__);                            \
  if (!QOR_CONCAT(var, _qor_r))                                            \
    co_return ::std::unexpected(std::move(QOR_CONCAT(var, _qor_r)).error()); \
  auto var = std::move(QOR_CONCAT(var, _qor_r)).value()

// For expected<void, E> inside a coroutine.
#define QOR_CO_TRY_VOID(...)                                               \
  do {                                                                     \
    auto qor_co_try_r_ = (__VA_ARGS__);                                    \
    if (!qor_co_try_r_)                                                    \
      co_return ::std::unexpected(std::move(qor_co_try_r_).error());       \
  } while (0)
