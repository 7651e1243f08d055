#include "qor-app/laco/servico_em_execucao.hpp"

namespace qor::app {

bool servico_em_execucao() { return false; }

}  // namespace qor::app
