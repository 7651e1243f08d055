// The page's script: loads the WebAssembly module and shows its version.
import iniciar from "./pkg/qor_wasm.js";

const versao = document.getElementById("versao");
try {
  const modulo = await iniciar();
  versao.textContent = "qor-viewer " + modulo.versao();
} catch (erro) {
  versao.textContent = "não foi possível carregar o módulo WebAssembly: " + erro;
}
