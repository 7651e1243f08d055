#include "qor-app/armazenamento/credencial.hpp"

#include <unistd.h>

#include "qor-app/armazenamento/acesso_restrito.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-auth/segredos.hpp"
#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"
#include "qor-proto/session_password.hpp"

namespace qor::app {
namespace {

constexpr std::string_view kArquivo = "credencial_nao_assistida.json";

std::expected<void, ErroDeArquivo> gravar(const std::filesystem::path& diretorio, const proto::SegredoPake& segredo,
                                          proto::PeerId id, proto::OrigemDaCredencial origem) {
  auto texto = proto::escrever_credencial(proto::CredencialSalva::de(id, segredo, origem));
  (void)criar_pastas(diretorio, kPastaDoDono);
  return gravar_restrito(diretorio / kArquivo, texto.texto());
}

}  // namespace

bool gravar_credencial_da_senha(std::string_view senha, proto::PeerId id) {
  auto diretorio = diretorio_da_maquina();
  if (!diretorio) {
    QOR_LOG_WARN(kAlvoArmazenamento, "sem diretório de config para a credencial não-assistida");
    return false;
  }
  auto segredo = auth::segredo_da_senha(proto::SessionPassword::from_user_input(senha), id);
  auto gravado = gravar(*diretorio, segredo, id, proto::OrigemDaCredencial::Senha);
  if (!gravado)
    QOR_LOG_WARN(kAlvoArmazenamento, "falha ao gravar a credencial não-assistida",
                 log::campo("erro", gravado.error()));
  return gravado.has_value();
}

bool gravar_credencial_da_organizacao(const proto::SegredoPake& segredo, proto::PeerId id) {
  auto diretorio = diretorio_da_maquina();
  if (!diretorio) return false;
  auto gravado = gravar(*diretorio, segredo, id, proto::OrigemDaCredencial::Organizacao);
  if (!gravado)
    QOR_LOG_WARN(kAlvoArmazenamento, "falha ao gravar a credencial da organização",
                 log::campo("erro", gravado.error()));
  return gravado.has_value();
}

std::optional<CredencialCarregada> carregar_credencial(proto::PeerId id) {
  migrar_arquivo(caminho_nos_dados_locais(kArquivo), caminho_na_maquina(kArquivo));
  migrar_arquivo(caminho_nos_dados_locais("conta.json"), caminho_na_maquina("conta.json"));
  migrar_arquivo(caminho_na_configuracao(kArquivo), caminho_na_maquina(kArquivo));
  migrar_arquivo(caminho_na_configuracao("implantacao"), caminho_da_implantacao());

  if (auto legada = caminho_da_senha_legada()) {
    if (auto lido = ler_arquivo(*legada)) {
      SegredoTexto senha(unicode::aparar(*lido));
      apagar_memoria(lido->data(), lido->size());
      if (!senha.texto().empty() && gravar_credencial_da_senha(senha.texto(), id)) {
        ::unlink(legada->c_str());
        QOR_LOG_INFO(kAlvoArmazenamento, "credencial não-assistida migrada: a senha em claro saiu do disco");
      }
    }
  }

  auto caminho = caminho_na_maquina(kArquivo);
  if (!caminho) return std::nullopt;
  auto lido = ler_arquivo(*caminho);
  if (!lido) return std::nullopt;
  SegredoTexto texto(std::move(*lido));
  auto registro = proto::ler_credencial(texto.texto());
  if (!registro) return std::nullopt;
  if (registro->id != id.valor()) {
    QOR_LOG_WARN(kAlvoArmazenamento,
                 "a credencial não-assistida foi derivada para outro ID; é preciso definir uma senha nova",
                 log::campo("guardado", registro->id), log::campo("atual", id.valor()));
    return std::nullopt;
  }
  auto segredo = registro->segredo();
  if (!segredo) return std::nullopt;
  return CredencialCarregada{std::move(*segredo), registro->origem};
}

void apagar_credencial() {
  if (auto c = caminho_na_maquina(kArquivo)) ::unlink(c->c_str());
  if (auto c = caminho_da_senha_legada()) ::unlink(c->c_str());
}

}  // namespace qor::app
