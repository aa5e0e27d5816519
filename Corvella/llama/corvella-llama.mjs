#!/usr/bin/env node
// The application's resident helper for the local language model: llama.cpp (node-llama-cpp's
// prebuilt CPU build) with the GGUF model file the user chose. The application starts it with
// itself (its first call asks the on-device status) and keeps it while it runs, so that a model is loaded once per session:
//
//     corvella-llama MODEL.gguf
//
// Requests come on standard input, one JSON object a line, with the text program's keys plus "id":
//     {"id":1,"mode":"status"}
//     {"id":2,"mode":"generate","instructions":"...","prompt":"...","temperature":0.1}
//     {"id":3,"mode":"plan","instructions":"...","prompt":"...","schema":{...},"temperature":0}
// and every reply is one line on standard output with the same "id":
//     {"id":1,"availability":"notReady"}            the model is still loading
//     {"id":1,"availability":"unavailable","reason":"notGGUF"}   the file did not load, and why:
//         "notFound", "noPermission", "notGGUF", "unknownArchitecture" or "damaged"
//     {"id":2,"availability":"available","text":"..."}
//     {"id":3,"availability":"available","error":"too_long"}
// Once the load ends, well or not, the helper says so unasked, with the id 0:
//     {"id":0,"availability":"available"}
// so that the application knows when the load is over (it bounds the load's time and memory).
// A status is answered at once, also while a generation runs; generations are answered one after
// the other, on one context. Why a model does not load, and why a generation failed, go to standard
// error, which the application keeps in its log. The helper ends when its standard input closes.
import {constants as fileModes} from "node:fs";
import {access, open} from "node:fs/promises";
import {availableParallelism, setPriority} from "node:os";
import {createInterface} from "node:readline";

// The model's work yields to the application's window: set first, so that every thread started
// later (llama.cpp's among them) inherits it.
try {
    setPriority(10);
} catch {
    // a priority that cannot be lowered leaves the helper as it is
}

// Only replies may reach standard output: anything a library prints goes to standard error.
const writeReply = process.stdout.write.bind(process.stdout);
for (const name of ["log", "info", "debug", "warn"])
    console[name] = (...args) => console.error(...args);

function reply(id, fields) {
    writeReply(JSON.stringify({id, ...fields}) + "\n");
}

// What a file or llama.cpp says is quoted with its control characters escaped: a file of zeros
// would otherwise put NULs in the log, which grep then takes for a binary.
function printable(text) {
    return String(text).replace(/[\u0000-\u001f\u007f-\u009f\\]/g,
        (c) => c === "\\" ? "\\\\" : "\\x" + c.charCodeAt(0).toString(16).padStart(2, "0"));
}

function complain(what) {
    process.stderr.write(`corvella-llama: ${printable(what)}\n`);
}

// The most tokens a context holds here: a model trained on a longer context would need gigabytes
// for its cache; a longer prompt is refused as "too_long".
const kContextCap = 8192;
// The room kept for the answer when a prompt is measured against the context.
const kAnswerRoom = 512;

const modelPath = process.argv[2];
let state = "notReady";
let reason = null; // why the file did not load
let loaded = null; // {llama, model, context, sequence}
// llama.cpp's own words until the model has loaded (its log reaches us a moment later than its
// failure): kept for the one line that says why it failed, not printed one by one.
const loadMessages = [];

// Why the file did not load, from what the system and llama.cpp said.
async function why(error) {
    if (error?.code === "ENOENT" || error?.code === "ENOTDIR")
        return "notFound";
    if (error?.code === "EACCES" || error?.code === "EPERM")
        return "noPermission";
    try {
        const file = await open(modelPath, "r");
        const magic = Buffer.alloc(4);
        const {bytesRead} = await file.read(magic, 0, 4, 0);
        await file.close();
        if (bytesRead < 4 || magic.toString("latin1") !== "GGUF")
            return "notGGUF";
    } catch {
        return "damaged";
    }
    if (loadMessages.some((m) => m.includes("unknown model architecture")))
        return "unknownArchitecture";
    return "damaged";
}

async function load() {
    if (!modelPath)
        throw new Error("no model file was given");
    await access(modelPath, fileModes.R_OK);
    const {getLlama, LlamaLogLevel} = await import("node-llama-cpp");
    const llama = await getLlama({
        gpu: false,
        build: "never",
        logLevel: LlamaLogLevel.error,
        logger: (level, message) => {
            const text = String(message).trimEnd();
            if (state !== "available")
                loadMessages.push(text);
            else
                complain(text);
        },
    });
    const model = await llama.loadModel({modelPath});
    const contextSize = Math.max(64, Math.min(model.trainContextSize || kContextCap, kContextCap));
    // Half the processors this process may run on, at least one. llama.cpp's threads spin while
    // they wait for each other: its default, one per processor of the machine, spins them against
    // each other when the process is confined, and a pool as large as the processors it may use
    // starves itself as soon as the window or another program wants one of them.
    const threads = Math.max(1, Math.floor(availableParallelism() / 2));
    const context = await model.createContext({contextSize, threads});
    return {llama, model, context, sequence: context.getSequence()};
}

const ready = load().then(
    (value) => {
        loaded = value;
        state = "available";
        reply(0, {availability: state});
    },
    async (error) => {
        await new Promise((resolve) => setImmediate(resolve));
        reason = await why(error);
        state = "unavailable";
        reply(0, {availability: state, reason});
        // One line a failure: llama.cpp's most telling word where it said one (the loader's own
        // message is only "Failed to load model"), else the error's.
        const said = loadMessages.find((m) => m.includes("error loading model")) ?? String(error?.message ?? error);
        complain(`the model ${JSON.stringify(modelPath ?? "")} does not load (${reason}): ${said}`);
    });

// The schema with a length for every free text in it, so that the answer always ends within the
// tokens left: a model that never closes a string would otherwise be cut in the middle of one and
// answer JSON that does not parse. A plan's texts are taken from the question, so none needs to
// be longer than it; the room is shared among the texts, each character counted as the six tokens
// of its longest escape.
function boundedStrings(schema, promptLength, maxTokens) {
    const strings = [];
    const walk = (node) => {
        if (Array.isArray(node)) {
            node.forEach(walk);
        } else if (node && typeof node === "object") {
            if (node.type === "string" && node.enum === undefined && node.const === undefined &&
                node.maxLength === undefined)
                strings.push(node);
            Object.values(node).forEach(walk);
        }
    };
    const copy = structuredClone(schema);
    walk(copy);
    const share = Math.floor(Math.max(0, maxTokens - 64) / 6 / Math.max(1, strings.length));
    for (const node of strings)
        node.maxLength = Math.min(promptLength, share);
    return copy;
}

async function generate(request) {
    await ready;
    if (state !== "available")
        return {availability: state, error: "unavailable"};
    const {LlamaChatSession} = await import("node-llama-cpp");
    const {llama, model, context, sequence} = loaded;
    const instructions = typeof request.instructions === "string" ? request.instructions : "";
    const prompt = typeof request.prompt === "string" ? request.prompt : "";
    if (prompt === "")
        return {availability: "available", error: "unavailable"};
    // Measured before anything is sent: a prompt past the context would otherwise be shifted out
    // of it piece by piece, and the answer made from what is left.
    const used = model.tokenize(instructions).length + model.tokenize(prompt).length;
    const room = Math.min(kAnswerRoom, Math.floor(context.contextSize / 4));
    if (used + room > context.contextSize)
        return {availability: "available", error: "too_long"};
    await sequence.clearHistory();
    const session = new LlamaChatSession({contextSequence: sequence, systemPrompt: instructions,
                                          autoDisposeSequence: false});
    try {
        const options = {
            temperature: typeof request.temperature === "number" ? request.temperature : 0.1,
            maxTokens: Math.max(1, context.contextSize - used - 64),
        };
        if (request.mode === "plan")
            options.grammar = await llama.createGrammarForJsonSchema(
                boundedStrings(request.schema ?? {}, prompt.length, options.maxTokens));
        const text = await session.prompt(prompt, options);
        return {availability: "available", text};
    } finally {
        session.dispose({disposeSequence: false});
    }
}

let queue = Promise.resolve();
const lines = createInterface({input: process.stdin, crlfDelay: Infinity});
lines.on("line", (line) => {
    let request;
    try {
        request = JSON.parse(line);
    } catch {
        complain("a request that is not JSON");
        return;
    }
    const id = request?.id ?? null;
    if (request?.mode !== "generate" && request?.mode !== "plan") {
        reply(id, reason ? {availability: state, reason} : {availability: state});
        return;
    }
    queue = queue.then(() => generate(request)).then(
        (answer) => reply(id, answer),
        (error) => {
            complain(`a generation failed: ${error?.message ?? error}`);
            reply(id, {availability: "available", error: "failed"});
        });
});
lines.on("close", () => process.exit(0));
