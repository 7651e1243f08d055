/*
 * Turns a host error into the Portuguese text shown to the user. The public method visits the
 * variant with a function object that has an overload for each alternative, so an alternative
 * added without its text does not compile. Wrapped errors supply their own text after a host
 * prefix, while errno values and paths pass through the two small helpers first.
 */
#include "qor-host/erro_do_host.hpp"

#include <cstring>

#include <fmt/format.h>

#include "qor-base/texto.hpp"
#include "qor-host/captura/sessao_grafica.hpp"
#include "qor-host/texto_do_sistema.hpp"

namespace qor::host {
namespace {

// A path is raw bytes on Linux and need not be UTF-8. The conversion makes it printable: a lone
// 0xFF byte comes out as U+FFFD.
std::string caminho_como_texto(const std::filesystem::path& p) { return texto_do_sistema(p.native()); }
// Copied into a string at once, because strerror may reuse its buffer on a later call. Its wording
// follows the process locale, not the Portuguese of the sentence around it.
std::string erro_de_io(int codigo) { return std::strerror(codigo); }

// The visitor holds no state, so a text depends on the error's fields alone, except for a capture
// failure, which also looks at the machine it runs on.
struct Texto {
  std::string operator()(const ErroDoHost::Captura& e) const {
    // The explanation is computed on this call, so the same error can read differently if the
    // environment changes between two calls.
    return fmt::format("não foi possível capturar a tela: {}\n\n{}", e.erro.texto(),
                       explicar_falta_de_sessao_grafica_daqui());
  }
  std::string operator()(const ErroDoHost::Entrada& e) const {
    return fmt::format("não foi possível abrir a injeção de entrada: {}", e.erro.texto());
  }
  std::string operator()(const ErroDoHost::ResolucaoImpar& e) const {
    // Both dimensions are shown and the reader finds the odd one: 1365x768 fails on its width.
    return fmt::format(
        "resolução {}x{} tem dimensão ímpar; VP8 exige largura e altura pares. Ajuste a resolução da tela.",
        e.largura, e.altura);
  }
  std::string operator()(const ErroDoHost::Transporte& e) const {
    return fmt::format("erro de transporte: {}", e.erro.texto());
  }
  std::string operator()(const ErroDoHost::Video& e) const { return fmt::format("erro de vídeo: {}", e.erro.texto()); }
  std::string operator()(const ErroDoHost::Gravacao& e) const {
    return fmt::format("não foi possível gravar a sessão: {}", erro_de_io(e.codigo));
  }
  std::string operator()(const ErroDoHost::SinalizacaoEmbutida& e) const {
    return fmt::format("não foi possível subir a sinalização embutida: {}", e.texto);
  }
  std::string operator()(const ErroDoHost::Politica& e) const {
    return fmt::format("erro de política de sessão: {}", e.erro.texto());
  }
  std::string operator()(const ErroDoHost::NaoSupervisionadoSemSenha&) const {
    return "--nao-supervisionado exige --senha com a senha fixa em claro.\n\n"
           "A configuração guarda apenas o hash Argon2id da senha, e o handshake\n"
           "SPAKE2 precisa do segredo que o viewer também digita — um hash com sal\n"
           "aleatório não é reproduzível do outro lado. Ver o cabeçalho de\n"
           "`qor_session::senha` para o desenho completo.";
  }
  std::string operator()(const ErroDoHost::SenhaNaoConfere& e) const {
    // Names the file that holds the configured password; the message carries neither password.
    return fmt::format("a senha de --senha não confere com a senha fixa configurada em {}",
                       caminho_como_texto(e.arquivo));
  }
  std::string operator()(const ErroDoHost::AprovacaoSemTerminal&) const {
    return "a política exige aprovação humana, mas não há terminal interativo.\n\n"
           "Sem alguém para responder, aceitar seria transformar o prompt em\n"
           "formalidade. Rode num terminal, ou configure acesso não supervisionado\n"
           "de forma explícita (--nao-supervisionado).";
  }
  std::string operator()(const ErroDoHost::DownloadsInvalido& e) const {
    return fmt::format("diretório de downloads inválido: {}: {}", caminho_como_texto(e.pasta), erro_de_io(e.codigo));
  }
  std::string operator()(const ErroDoHost::FpsInvalido& e) const {
    // The bounds are plain words in the message. Nothing is checked here, so a change of the
    // accepted range has to be repeated in this sentence, and the same goes for the bitrate below.
    return fmt::format("fps inválido: {}; use um valor entre 1 e 120", e.valor);
  }
  std::string operator()(const ErroDoHost::BitrateInvalido& e) const {
    return fmt::format("bitrate inválido: {} kbps; use um valor entre 100 e 50000", e.kbps);
  }
  std::string operator()(const ErroDoHost::EncerradaPeloOutroLado&) const {
    return "a sessão foi encerrada pelo outro lado";
  }
  std::string operator()(const ErroDoHost::SinalizacaoCaiu&) const {
    return "a conexão com o servidor de sinalização caiu";
  }
  std::string operator()(const ErroDoHost::ArquivoDeId& e) const {
    return fmt::format("não foi possível acessar o arquivo de ID {}: {}", caminho_como_texto(e.arquivo),
                       erro_de_io(e.codigo));
  }
  std::string operator()(const ErroDoHost::IdInvalido& e) const {
    // The content is made valid text first and quoted after, so stray characters become visible: a
    // file holding 123 456 and a newline shows the newline as a written \n inside the quotes.
    return fmt::format(
        "o arquivo de ID {} contém um valor inválido: {}\n\n"
        "Esperava 9 dígitos (ex.: 123456789). Corrija o arquivo, ou apague-o\n"
        "para que um ID novo seja gerado na próxima execução.",
        caminho_como_texto(e.arquivo), entre_aspas(texto_do_sistema(e.conteudo)));
  }
  std::string operator()(const ErroDoHost::IdEmUso& e) const {
    // The ID goes in as it is, without the conversion or quoting that the file's content gets
    // above.
    return fmt::format(
        "o ID {} já está em uso na sinalização.\n\n"
        "Escolha outro com --id, ou aguarde: se era o ID de uma execução\n"
        "anterior deste host que ainda não desconectou, ele se libera em\n"
        "instantes.",
        e.id);
  }
};

}  // namespace

std::string ErroDoHost::texto() const { return std::visit(Texto{}, v); }

}  // namespace qor::host
