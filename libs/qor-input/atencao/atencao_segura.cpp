#include "qor-input/atencao/atencao_segura.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "qor-base/log.hpp"

extern char** environ;

namespace qor::input {

namespace {

constexpr std::string_view kAlvo = "qor_input::windows";

bool permite(std::optional<std::uint32_t> politica, std::uint32_t outro) {
  return politica && (*politica == outro || *politica == 3);
}

std::string depuracao(std::optional<std::uint32_t> v) { return v ? "Some(" + std::to_string(*v) + ")" : "None"; }

}  // namespace

AtencaoSegura::AtencaoSegura(ConfigDeAtencaoSegura config)
    : config_(std::move(config)), politicas_(config_.pasta_de_politicas) {}

std::optional<std::uint32_t> AtencaoSegura::ler_politica_sas() const { return politicas_.ler("SoftwareSASGeneration"); }

bool AtencaoSegura::ler_uac_ligado() const { return politicas_.ler("EnableLUA") != 0u; }

bool AtencaoSegura::sas_por_software_permitido() const { return permite(ler_politica_sas(), 1); }

bool AtencaoSegura::ctrl_alt_del() {
  if (!permite(ler_politica_sas(), 2)) {
    QOR_LOG_WARN(kAlvo,
                 "Ctrl+Alt+Del remoto bloqueado pela política do Windows (SoftwareSASGeneration não permite "
                 "aplicativos)");
    return false;
  }
  auto enviar = config_.sas->localizar();
  if (!enviar) return false;
  enviar(true);
  return true;
}

bool AtencaoSegura::ctrl_alt_del_como_sistema() {
  if (!permite(ler_politica_sas(), 1)) {
    QOR_LOG_WARN(kAlvo, "Ctrl+Alt+Del bloqueado: a política SoftwareSASGeneration não permite serviços (precisa ser 1 ou 3)");
    return false;
  }
  auto enviar = config_.sas->localizar();
  if (!enviar) return false;
  QOR_LOG_INFO(kAlvo, "chamando SendSAS como sistema", log::campo_bruto("politica", depuracao(ler_politica_sas())),
               log::campo("uac_ligado", ler_uac_ligado()));
  enviar(false);
  return true;
}

bool AtencaoSegura::pedir_sas_ao_servico(std::string_view servico) {
  auto gerenciador = config_.conectar_gerenciador ? config_.conectar_gerenciador() : nullptr;
  if (!gerenciador) {
    QOR_LOG_WARN(kAlvo, "sem acesso ao gerenciador de serviços para disparar a tela segura");
    return false;
  }
  auto aberto = gerenciador->abrir_servico(servico);
  if (!aberto) {
    QOR_LOG_WARN(kAlvo, "não abri o serviço para disparar a tela segura", log::campo("erro", aberto.error()),
                 log::campo("servico", servico));
    return false;
  }
  bool aceito = (*aberto)->controlar(kControleDeTelaSegura);
  if (!aceito) QOR_LOG_WARN(kAlvo, "o serviço recusou o pedido de tela segura", log::campo("servico", servico));
  return aceito;
}

bool AtencaoSegura::bloquear_tela() {
  std::string programa = config_.loginctl.string();
  char arg0[] = "loginctl";
  char arg1[] = "lock-session";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qor::input
