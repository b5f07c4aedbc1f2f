// The code editor: one CodeMirror view that shows one of the project's files
// at a time. Each file keeps its own editor state, so undo history, cursor
// and scroll position survive switching tabs. The state of a file not shown
// is made when it is first needed (shown, changed by the user, marked), so
// that opening a project makes one state, not one per file.

import { basicSetup } from 'codemirror';
import { EditorView, keymap } from '@codemirror/view';
import { Annotation, Compartment, EditorSelection, EditorState, Transaction } from '@codemirror/state';
import { indentWithTab } from '@codemirror/commands';
import { indentUnit } from '@codemirror/language';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { java } from '@codemirror/lang-java';
import { yaml } from '@codemirror/lang-yaml';
import { xml } from '@codemirror/lang-xml';

// Texts of CodeMirror's own panels (search, go to line, folding) in Chinese.
const ZH_PHRASES = {
  Find: '查找',
  Replace: '替换',
  next: '下一个',
  previous: '上一个',
  all: '全部',
  'match case': '区分大小写',
  regexp: '正则表达式',
  'by word': '全字匹配',
  replace: '替换',
  'replace all': '全部替换',
  close: '关闭',
  'current match': '当前匹配',
  'on line': '位于行',
  'replaced match on line $': '已替换第 $ 行的匹配',
  'replaced $ matches': '已替换 $ 处匹配',
  'Go to line': '跳转到行',
  go: '跳转',
  'Folded lines': '已折叠的行',
  'Unfolded lines': '已展开的行',
  'folded code': '折叠的代码',
  unfold: '展开',
  'Fold line': '折叠',
  'Unfold line': '展开',
  'Control character': '控制字符',
  'Selection deleted': '已删除选择的内容',
  Completions: '补全',
};

const LANGUAGES = { java, yaml, xml };

// Marks changes the page makes itself, which are not the user's edits.
const fromPage = Annotation.define();

const theme = EditorView.theme({
  '&': { height: '100%', fontSize: '13.5px', backgroundColor: '#fff' },
  '.cm-scroller': {
    fontFamily: 'var(--font-mono)',
    lineHeight: '1.55',
  },
  '.cm-gutters': { backgroundColor: '#f7f8fa', borderRight: '1px solid #e3e6eb', color: '#8b93a1' },
  '.cm-activeLineGutter': { backgroundColor: '#e8eefc', color: '#2b3a55' },
  '.cm-activeLine': { backgroundColor: '#f3f6fd' },
  '&.cm-focused': { outline: 'none' },
  '.cm-panels': { fontFamily: 'var(--font-ui)', fontSize: '13px' },
});

// languages: { id: 'java' | 'yaml' | 'xml' } names the files; the first one is
// shown first. Their texts come with reset(), which is called before anything else.
// onChange(id, text) is called after every edit by the user.
export function createEditor(parent, { languages, lang = 'zh', onChange }) {
  const phrases = new Compartment();
  const readOnly = new Compartment();
  const states = new Map();

  const phrasesFor = (l) => EditorState.phrases.of(l === 'zh' ? ZH_PHRASES : {});
  const readOnlyExt = (on) => [EditorState.readOnly.of(on), EditorView.editable.of(!on)];

  function makeState(id, text, readOnlyNow = false) {
    const language = LANGUAGES[languages[id]];
    return EditorState.create({
      doc: text,
      extensions: [
        basicSetup,
        keymap.of([indentWithTab]),
        indentUnit.of('    '),
        EditorState.tabSize.of(4),
        language(),
        languages[id] === 'java' ? lintGutter() : [],
        theme,
        phrases.of(phrasesFor(lang)),
        readOnly.of(readOnlyExt(readOnlyNow)),
        EditorView.updateListener.of((u) => {
          if (!u.docChanged) return;
          if (u.transactions.some((tr) => tr.annotation(fromPage))) return;
          onChange(id, u.state.doc.toString());
        }),
      ],
    });
  }

  const view = new EditorView({ parent });
  let active = Object.keys(languages)[0];
  // files whose state is not made yet: id -> { text, readOnly }
  const later = new Map();

  function stateOf(id) {
    if (id === active) return view.state;
    const waiting = later.get(id);
    if (waiting) {
      later.delete(id);
      states.set(id, makeState(id, waiting.text, waiting.readOnly));
    }
    return states.get(id);
  }

  function apply(id, change) {
    if (id === active) view.dispatch(change);
    else states.set(id, stateOf(id).update(change).state);
  }

  return {
    show(id) {
      if (id === active) return;
      const next = stateOf(id);
      states.set(active, view.state);
      active = id;
      view.setState(next);
    },

    getText: (id) => (later.has(id) ? later.get(id).text : stateOf(id).doc.toString()),

    // Puts text into a file without it counting as the user's edit, changing
    // only the part that differs so the cursor stays where it was.
    setText(id, text) {
      if (later.has(id)) {
        later.get(id).text = text;
        return;
      }
      const old = stateOf(id).doc.toString();
      if (old === text) return;
      let from = 0;
      while (from < old.length && from < text.length && old[from] === text[from]) from++;
      let endOld = old.length;
      let endNew = text.length;
      while (endOld > from && endNew > from && old[endOld - 1] === text[endNew - 1]) {
        endOld--;
        endNew--;
      }
      apply(id, {
        changes: { from, to: endOld, insert: text.slice(from, endNew) },
        annotations: [fromPage.of(true), Transaction.addToHistory.of(false)],
      });
    },

    // Replaces every file with fresh states: no undo history across projects.
    reset(texts) {
      later.clear();
      states.clear();
      for (const [id, text] of Object.entries(texts)) {
        if (id === active) states.set(id, makeState(id, text));
        else later.set(id, { text, readOnly: false });
      }
      view.setState(states.get(active));
    },

    setReadOnly(id, on) {
      if (later.has(id)) later.get(id).readOnly = on;
      else if (stateOf(id).readOnly !== on) apply(id, { effects: readOnly.reconfigure(readOnlyExt(on)) });
    },

    setLang(l) {
      lang = l;
      for (const id of states.keys()) apply(id, { effects: phrases.reconfigure(phrasesFor(l)) });
    },

    // Moves the cursor to a 1-based line and column of a file and shows it.
    goTo(id, line, column) {
      this.show(id);
      const doc = view.state.doc;
      const l = doc.line(Math.min(Math.max(1, line), doc.lines));
      const col = column == null ? 1 : Math.max(1, column);
      const pos = l.from + Math.min(col - 1, l.length);
      view.dispatch({
        selection: EditorSelection.cursor(pos),
        effects: EditorView.scrollIntoView(pos, { y: 'center' }),
      });
      view.focus();
    },

    // Marks compiler messages in a file: [{ line, column, message, level }],
    // 1-based; the mark covers the word at the column. An empty list clears them.
    markErrors(id, list) {
      // a file not made yet has no marks to clear
      if (later.has(id) && list.length === 0) return;
      const state = stateOf(id);
      const doc = state.doc;
      const diagnostics = [];
      for (const m of list) {
        if (m.line < 1 || m.line > doc.lines) continue;
        const l = doc.line(m.line);
        const from = l.from + Math.min(Math.max(1, m.column ?? 1) - 1, l.length);
        const word = /^[\p{L}\p{N}_$]+/u.exec(doc.sliceString(from, l.to));
        const to = word ? from + word[0].length : Math.min(from + 1, l.to);
        diagnostics.push({ from, to, severity: m.level === 'warning' ? 'warning' : 'error', message: m.message });
      }
      apply(id, setDiagnostics(state, diagnostics));
    },

    // Where the cursor is: { file, line, column }, both 1-based.
    cursor() {
      const pos = view.state.selection.main.head;
      const l = view.state.doc.lineAt(pos);
      return { file: active, line: l.number, column: pos - l.from + 1 };
    },

    focus: () => view.focus(),
  };
}
