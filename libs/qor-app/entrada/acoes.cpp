#include "qor-app/entrada/acoes.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "qor-app/armazenamento/acesso_restrito.hpp"
#include "qor-app/armazenamento/credencial.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/versao.hpp"
#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/segredo.hpp"
#include "qor-base/unicode.hpp"
#include "qor-proto/implantacao.hpp"
#include "qor-proto/segredo_pake.hpp"
#include "qor-proto/session_password.hpp"
#include "qor-session/session_config.hpp"

namespace qor::app {

const std::string_view kTextoDeAjuda =
    "Qor Bridge — acesso remoto seguro\n"
    "\n"
    "Sem argumentos, abre a janela do programa.\n"
    "\n"
    "  --agente     hospeda esta máquina sem janela, usando a senha fixa do acesso\n"
    "               não-assistido (para servidores, quiosques e para o serviço do\n"
    "               Windows). Exige que a senha fixa já tenha sido definida.\n"
    "\n"
    "  --definir-senha-fixa <senha>\n"
    "               define a senha do acesso não-assistido desta máquina, para\n"
    "               implantação em massa por script. Mínimo de 12 caracteres. A senha\n"
    "               não é guardada: fica só o segredo derivado dela.\n"
    "\n"
    "  --instalar-servico / --desinstalar-servico\n"
    "               mantém esta máquina acessível sozinha, sem ninguém abrir o\n"
    "               programa. No Windows é um serviço (alcança a tela de bloqueio e o\n"
    "               aviso do UAC; exige administrador). No Linux é uma unidade de\n"
    "               usuário do systemd, que sobe junto com a sessão gráfica — não pede\n"
    "               administrador, e não alcança a tela de login. Nos dois casos exige\n"
    "               que a senha fixa já esteja definida.\n"
    "\n"
    "  --gerar-chave-atualizacao / --assinar-manifesto <arquivo>\n"
    "               ferramentas de PUBLICAÇÃO do canal de atualização (uso do\n"
    "               fornecedor, não do cliente). A chave privada vem da variável\n"
    "               QOR_CHAVE_ATUALIZACAO.\n"
    "\n"
    "  --diagnostico\n"
    "               imprime o que ESTA máquina consegue fazer: codecs de vídeo que ela\n"
    "               decodifica, sessão gráfica, e captura. Não abre janela nem toca a\n"
    "               rede — serve por SSH, e é a primeira coisa a pedir quando alguém\n"
    "               diz que não funciona na máquina dele.\n"
    "\n"
    "  --versao     diz qual versão está instalada (com o commit, quando o pacote\n"
    "               foi construído pelo empacotador).\n"
    "\n"
    "  --ajuda      mostra isto.\n";

namespace {

int erro(std::string_view texto, int codigo) {
  fmt::print(stderr, "{}\n", texto);
  return codigo;
}

std::size_t caracteres(std::string_view texto) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < texto.size(); ++n) (void)unicode::proximo_caractere(texto, i);
  return n;
}

}  // namespace

bool LinhaDeComando::tem(std::string_view opcao) const {
  return std::find(argumentos.begin(), argumentos.end(), opcao) != argumentos.end();
}

const std::string* LinhaDeComando::valor_de(std::string_view opcao) const {
  auto it = std::find(argumentos.begin(), argumentos.end(), opcao);
  if (it == argumentos.end() || it + 1 == argumentos.end()) return nullptr;
  return &*(it + 1);
}

void LinhaDeComando::apagar_valor_de(std::string_view opcao) {
  auto it = std::find(argumentos.begin(), argumentos.end(), opcao);
  if (it == argumentos.end() || it + 1 == argumentos.end()) return;
  auto i = static_cast<std::size_t>(it - argumentos.begin()) + 1;
  if (i < originais.size() && originais[i] != nullptr) apagar_memoria(originais[i], std::strlen(originais[i]));
  apagar_memoria(argumentos[i].data(), argumentos[i].size());
  argumentos[i].clear();
}

int mostrar_ajuda() {
  fmt::print("{}\n", kTextoDeAjuda);
  return 0;
}

int mostrar_versao() {
  fmt::print("{}\n", linha_de_versao());
  return 0;
}

int implantar(const LinhaDeComando& linha) {
  constexpr std::string_view kSemGravar = "não consegui gravar o arquivo de implantação";
  const auto* valor = linha.valor_de("--implantar");
  proto::Implantacao registro;
  if (valor != nullptr) registro.token = proto::TextoSecreto(unicode::aparar(*valor));
  if (registro.token.empty()) return erro("--implantar exige o token como argumento seguinte", 2);

  const char* ambiente = std::getenv("QOR_SEGREDO_ORG");
  if (ambiente != nullptr) registro.segredo_org_hex = proto::TextoSecreto(unicode::aparar(ambiente));
  if (registro.segredo_org_hex.empty()) {
    if (const auto* org = linha.valor_de("--segredo-org"))
      registro.segredo_org_hex = proto::TextoSecreto(unicode::aparar(*org));
  }
  if (!registro.segredo_org_hex.empty() && !proto::segredo_de_hex(registro.segredo_org_hex.texto()))
    return erro("--segredo-org precisa de 64 dígitos hexadecimais", 2);

  auto caminho = caminho_da_implantacao();
  if (!caminho) return erro(kSemGravar, 1);
  (void)criar_pastas(caminho->parent_path(), kPastaDoDono);
  auto texto = proto::escrever_implantacao(registro);
  if (!gravar_restrito(*caminho, texto.texto())) return erro(kSemGravar, 1);
  fmt::print("implantação gravada; a máquina se cadastra na próxima conexão\n");
  return 0;
}

int definir_senha_fixa(LinhaDeComando& linha) {
  const auto* valor = linha.valor_de("--definir-senha-fixa");
  if (valor == nullptr) return erro("--definir-senha-fixa exige a senha como argumento seguinte", 2);
  SegredoTexto senha(*valor);
  linha.apagar_valor_de("--definir-senha-fixa");
  // Counted as the key derivation will see it: eleven spaces and a letter
  // are one character, not twelve.
  SegredoTexto normalizada(proto::normalizar_senha(senha.texto()));
  if (caracteres(normalizada.texto()) < session::kMinimoDaSenhaFixa)
    return erro(fmt::format("a senha fixa precisa de pelo menos {} caracteres", session::kMinimoDaSenhaFixa), 2);
  auto id = id_da_maquina();
  if (!id) return erro("sem ID nesta máquina (não consegui ler nem criar o arquivo)", 1);
  if (!gravar_credencial_da_senha(senha.texto(), *id)) return erro("não consegui gravar a credencial em disco", 1);
  fmt::print("senha fixa definida para o ID {} (a senha em si não é guardada)\n", id->formatado());
  return 0;
}

}  // namespace qor::app
