#pragma once
// For coroutine tests, where gtest's ASSERT_* cannot be used: a step the
// rest of the test cannot go on without. When it does not hold the test
// fails, then the coroutine returns; leaving early never passes for done.
#include <gtest/gtest.h>

#define QOR_CO_EXIGIR(condicao)                                       \
  do {                                                                \
    if (!(condicao)) {                                                \
      ADD_FAILURE() << "passo sem o qual o teste não segue: " #condicao; \
      co_return;                                                      \
    }                                                                 \
  } while (false)
