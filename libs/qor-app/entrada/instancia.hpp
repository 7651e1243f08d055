#pragma once
// At most one window per session. The lock is a file in the user's runtime
// folder (the session's own), held with flock from the moment the window
// role takes it until the process ends, also when it ends abnormally: the
// kernel lets go of it with the process. The agent, the service and the
// command-line actions never take it.
namespace qor::app {

enum class BloqueioDeInstancia {
  Nosso,         // no other window in this session
  EmOutroLugar,  // another process of the session holds it
  NaoCriado,     // the lock file could not be had: go on as if it were ours
};

// Takes the lock without waiting. Once ours it stays ours until the end.
BloqueioDeInstancia bloqueio_de_instancia();

}  // namespace qor::app
