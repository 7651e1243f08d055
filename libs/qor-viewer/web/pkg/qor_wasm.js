// Loader of qor_wasm_bg.wasm, fetched next to this file. The module exports
// its memory and two functions that give where the version text lies in it.
export default async function iniciar() {
  const url = new URL("qor_wasm_bg.wasm", import.meta.url);
  // instantiateStreaming refuses a reply whose type is not application/wasm.
  const { instance } = await WebAssembly.instantiateStreaming(fetch(url), {});
  const { memory, versao_inicio, versao_tamanho } = instance.exports;
  const bytes = new Uint8Array(memory.buffer, versao_inicio(), versao_tamanho());
  const texto = new TextDecoder().decode(bytes);
  return { versao: () => texto };
}
