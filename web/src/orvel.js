// orvel.js: the compiler's WebAssembly build as one JavaScript call.
import createOrvel from "./orvel.mjs";

const encoder = new TextEncoder();
const asBytes = (text) => (typeof text === "string" ? encoder.encode(text) : text);

// The browser's stack is smaller than a program's: the deepest nesting
// the parser takes can overflow it in the passes that recurse.
const TOO_DEEP = "The script nests too deeply for the browser's stack (orvelc compiles it)";

// Bytes in the module's memory for the length of one call.
function withBytes(core, bytes, use) {
  const at = core._malloc(bytes.length + 1);
  try {
    core.HEAPU8.set(bytes, at);
    core.HEAPU8[at + bytes.length] = 0;
    return use(at, bytes.length);
  } finally {
    core._free(at);
  }
}

export async function loadCompiler() {
  let core = null;
  let files = {};
  const start = async () => {
    core = await createOrvel();
    core._orvel_playground_clear_files();
    for (const [name, text] of Object.entries(files))
      withBytes(core, asBytes(name), (n) =>
        withBytes(core, asBytes(text), (t, length) => core._orvel_playground_add_file(n, t, length)));
  };
  await start();
  return {
    // Files an #include may name, by name: strings or Uint8Arrays.
    async setFiles(named) {
      files = named;
      await start();
    },
    // The script (a string or its bytes) compiled as `name`; `all` is -Wall.
    async compile(source, { name = "main.script", all = false } = {}) {
      if (core === null) await start();
      let json;
      try {
        json = withBytes(core, asBytes(name), (n) =>
          withBytes(core, asBytes(source), (s, length) =>
            core.UTF8ToString(core._orvel_playground_compile(n, s, length, all ? 1 : 0))));
      } catch (e) {
        if (!(e instanceof RangeError)) throw e;
        // The compile stopped half-way: the next one gets a new instance.
        core = null;
        return { ok: false, listing: "", image: new Uint8Array(),
                 diagnostics: [{ severity: "error", file: name, line: 0, column: 0, message: TOO_DEEP, option: "" }],
                 messages: `${name}: error: ${TOO_DEEP}\n` };
      }
      const result = JSON.parse(json);
      const at = core._orvel_playground_image();
      result.image = core.HEAPU8.slice(at, at + core._orvel_playground_image_size());
      return result;
    },
  };
}
