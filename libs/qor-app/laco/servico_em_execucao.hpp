#pragma once
// Whether this machine's background service runs. The service is not built
// on this platform yet: the answer is false, which is also its answer on
// any error.
namespace qor::app {

bool servico_em_execucao();

}  // namespace qor::app
