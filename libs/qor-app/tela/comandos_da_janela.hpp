#pragma once
// What the window asks of the window loop: the loop's own command type.
#include "qor-app/laco/comando_da_janela.hpp"
