// Markup for the page, made only by the html`` tag, which escapes every value put into it;
// render() is the one place that writes markup into the page. Under the page's Trusted
// Types policy the browser refuses markup from anywhere else.
//
//   render(el, html`<b title="${name}">${name}</b>${rows.map(row)}`)
//
// - Text and quoted attribute values: the value is escaped (& < > " '); null, undefined
//   and false give nothing. Markup made by html`` (or a list of it) nests unescaped in text.
// - Inside a tag, outside quotes: only markup made by html`` (such as html`checked`),
//   style({...}), or nothing. An unquoted attribute value throws.
// - Fixed markup may be laid out over lines: a line break with the spaces around it
//   counts as one space, except in text next to a tag or a value, where it counts as
//   nothing (so that no text appears between elements).
// - Styles cannot be written as style="..." (the page's policy forbids inline styles):
//   style({ width: "40%" }) is set on its element through the CSSOM by render().

const policy = globalThis.trustedTypes?.createPolicy("vantle", { createHTML: (s) => s });

const ESC = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
const escape = (s) => String(s).replace(/[&<>"']/g, (c) => ESC[c]);

class Html {
  constructor(text, styles) {
    this.text = text;
    this.styles = styles;  // Map from a data-style key to the style properties
  }
}

class Style {
  constructor(props) { this.props = props; }
}

export function style(props) {
  return new Style(props);
}

let styleKeys = 0;

// The next parse context after character c: "text", "tag", or the quote (" or ') of the
// attribute value it is in.
function step(at, c, next) {
  if (at === "text") return c === "<" && /[a-zA-Z/!]/.test(next || "") ? "tag" : at;
  if (at === "tag") return c === ">" ? "text" : c === '"' || c === "'" ? c : at;
  return c === at ? "tag" : at;
}

// A template's fixed markup with its line breaks laid out, and the context in which each
// value lands; values never change it, being escaped. Kept per template.
const layouts = new WeakMap();
function layout(literal) {
  let laid = layouts.get(literal);
  if (laid) return laid;
  laid = { strings: [], contexts: [] };
  let at = "text";
  const lineBreak = /[ \t]*\n\s*/y;
  for (const chunk of literal) {
    let out = "";
    for (let i = 0; i < chunk.length;) {
      lineBreak.lastIndex = i;
      const m = lineBreak.exec(chunk);
      if (m) {
        i += m[0].length;
        const before = out.at(-1), after = chunk[i];
        const glued = at === "text" && (before === undefined || before === ">" || after === undefined || after === "<");
        if (!glued) out += " ";
        continue;
      }
      out += chunk[i];
      at = step(at, chunk[i], chunk[i + 1]);
      i++;
    }
    laid.strings.push(out);
    laid.contexts.push(at);
  }
  layouts.set(literal, laid);
  return laid;
}

function nothing(v) {
  return v === null || v === undefined || v === false;
}

export function html(literal, ...values) {
  const { strings, contexts } = layout(literal);
  const styles = new Map();
  const nest = (m) => {
    for (const [k, v] of m.styles) styles.set(k, v);
    return m.text;
  };
  const inText = (v) => {
    if (nothing(v)) return "";
    if (v instanceof Html) return nest(v);
    if (Array.isArray(v)) return v.map(inText).join("");
    if (v instanceof Style) throw new Error("html: style() belongs inside a tag");
    return escape(v);
  };
  const inTag = (v, before) => {
    if (/=\s*$/.test(before)) throw new Error("html: quote attribute values");
    if (nothing(v) || v === "") return "";
    if (v instanceof Html) return nest(v);
    if (v instanceof Style) {
      const key = String(++styleKeys);
      styles.set(key, v.props);
      return ` data-style="${key}"`;
    }
    throw new Error("html: only markup, style() or nothing inside a tag: " + typeof v);
  };
  const inValue = (v) => {
    if (nothing(v)) return "";
    if (v instanceof Html || v instanceof Style || Array.isArray(v)) throw new Error("html: only text in an attribute value");
    return escape(v);
  };
  let text = strings[0];
  values.forEach((v, i) => {
    const at = contexts[i];
    text += at === "text" ? inText(v) : at === "tag" ? inTag(v, strings[i]) : inValue(v);
    text += strings[i + 1];
  });
  return new Html(text, styles);
}

// Replaces the element's content with the markup, then sets the styles it carries.
export function render(el, markup) {
  if (!(markup instanceof Html)) throw new Error("render: markup must come from html``");
  el.innerHTML = policy ? policy.createHTML(markup.text) : markup.text;
  if (!markup.styles.size) return;
  for (const target of el.querySelectorAll("[data-style]")) {
    Object.assign(target.style, markup.styles.get(target.dataset.style));
    target.removeAttribute("data-style");
  }
}
