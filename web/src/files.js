// The project's files and where the text of each comes from.
//
// Every file has one or more sources. The source in use decides what the file
// holds, whether the user may type into it, and what its badge and banner say:
//
//   generated  the text the server writes from the form when the project brings
//              none (a read-only preview that follows the form; the project
//              keeps nothing for the file)
//   user       the user's own text, kept in the project
//
// An editor that produces files (a block editor, say) plugs in as one more
// source of the files it makes, with addSource(). Nothing here touches the
// page: these are plain functions of the project and the sources in use.
//
// A source is an object:
//   id           its name, unique per file
//   editable     the user may type into the file while this source has it
//   claims(project, fileId)
//                true when a project that is opened has this file from this
//                source (see openingSource)
//   text(project, fileId)
//                what the file holds while this source has it
//   adopt(project, fileId, text)
//                the project once this source takes the file over from
//                another one that showed text
//   release(project, fileId)
//                optional: the project once this source hands the file to
//                another one (before that one adopts it)
//   badge(project, fileId)        optional: the key of the file list's badge
//   banner({ project, fileId, fallsBack })
//                optional: { key, kind, action } for the banner above the
//                file, or null for none. fallsBack is true when the file is
//                blank and the server uses its stand-in instead (whenBlank).
//                action: { label, to, confirm } offers to hand the file to
//                the source `to`, asking first with the dialog texts
//                confirm: { title, body } when it would drop the user's text.

import { isBlank } from './text.js';
import { isDefaultChoice } from './targets.js';
import { chosenPluginYml, chosenPomXml, codeFollowsTemplate } from './templates.js';

export function createFileRegistry() {
  const files = new Map();

  function file(id) {
    const f = files.get(id);
    if (!f) throw new Error(`no file ${id}`);
    return f;
  }

  const registry = {
    // Declares a file: id is its member of the project; name is its name (or a
    // function of the project giving it); language is the editor's language;
    // an advanced file has its tab hidden until asked for; whenBlank names the
    // source whose text the server uses when the file's text is blank (without
    // one a blank file is left out of the build).
    addFile(id, { name, language, advanced = false, whenBlank = null }) {
      files.set(id, { id, name, language, advanced, whenBlank, sources: [] });
      return registry;
    },

    // Plugs in one more source of a file.
    addSource(fileId, source) {
      const f = file(fileId);
      if (f.sources.some((s) => s.id === source.id)) throw new Error(`${fileId} already has a source ${source.id}`);
      f.sources.push(source);
      return registry;
    },

    ids: () => [...files.keys()],

    file(id) {
      const { name, language, advanced, whenBlank } = file(id);
      return { id, name, language, advanced, whenBlank };
    },

    // The file's name for this project.
    name(id, project) {
      const { name } = file(id);
      return typeof name === 'function' ? name(project) : name;
    },

    // The editor language of every file, in the order the files were added.
    languages: () => Object.fromEntries([...files.values()].map((f) => [f.id, f.language])),

    source(fileId, sourceId) {
      const s = file(fileId).sources.find((x) => x.id === sourceId);
      if (!s) throw new Error(`${fileId} has no source ${sourceId}`);
      return s;
    },

    sourceIds: (fileId) => file(fileId).sources.map((s) => s.id),

    // The source a file starts with when a project is opened: the source added
    // last that claims it, else the first one added. A later source (such as
    // the user's own text, or an editor plugged in later) thus wins over the
    // first, which is the file's default.
    openingSource(project, fileId) {
      const { sources } = file(fileId);
      if (sources.length === 0) throw new Error(`${fileId} has no source`);
      for (let i = sources.length - 1; i > 0; i--) {
        if (sources[i].claims(project, fileId)) return sources[i].id;
      }
      return sources[0].id;
    },

    openingSources(project) {
      return Object.fromEntries(registry.ids().map((id) => [id, registry.openingSource(project, id)]));
    },

    // True when the file is in the hands of a source other than its default.
    isTakenOver(sources, fileId) {
      return sources[fileId] !== file(fileId).sources[0].id;
    },

    // What the file shows with the sources in use.
    text(project, sources, fileId) {
      return registry.source(fileId, sources[fileId]).text(project, fileId);
    },

    editable(sources, fileId) {
      return registry.source(fileId, sources[fileId]).editable;
    },

    // The source whose text the build uses: the one in use, unless its text is
    // blank and the server then writes the file itself.
    effectiveSource(project, sources, fileId) {
      const { whenBlank } = file(fileId);
      const current = sources[fileId];
      if (whenBlank && current !== whenBlank && isBlank(registry.text(project, sources, fileId))) return whenBlank;
      return current;
    },

    // The text the built plugin gets for the file: '' when it is left out.
    builtText(project, sources, fileId) {
      const text = registry.source(fileId, registry.effectiveSource(project, sources, fileId)).text(project, fileId);
      return isBlank(text) ? '' : text;
    },

    // Hands a file to another source, which starts from what the file showed.
    // Returns { project, sources }.
    switchSource(project, sources, fileId, sourceId) {
      if (sources[fileId] === sourceId) return { project, sources };
      const shown = registry.text(project, sources, fileId);
      const leaving = registry.source(fileId, sources[fileId]);
      const released = leaving.release ? leaving.release(project, fileId) : project;
      return {
        project: registry.source(fileId, sourceId).adopt(released, fileId, shown),
        sources: { ...sources, [fileId]: sourceId },
      };
    },
  };
  return registry;
}

// The user's own text, kept in the project. It claims a file whose text in
// the project is not empty.
export function userSource({ badge = () => 'form.file.custom', banner = () => null } = {}) {
  return {
    id: 'user',
    editable: true,
    claims: (p, id) => p[id] !== '',
    text: (p, id) => p[id],
    adopt: (p, id, text) => ({ ...p, [id]: text }),
    badge,
    banner,
  };
}

// The file written from the form, shown as a preview. The project keeps
// nothing for it, which is what tells the build to write it. banner is the
// key of the preview's banner, or a function of the project giving it.
export function generatedSource(generate, { banner }) {
  return {
    id: 'generated',
    editable: false,
    claims: () => true,
    text: (p) => generate(p),
    adopt: (p, id) => ({ ...p, [id]: '' }),
    badge: () => 'form.file.generated',
    banner: ({ project }) => ({
      key: typeof banner === 'function' ? banner(project) : banner,
      kind: 'preview',
      action: { label: 'action.takeOver', to: 'user' },
    }),
  };
}

const USE_GENERATED = {
  label: 'action.resetGenerated',
  to: 'generated',
  confirm: { title: 'dialog.reset.title', body: 'dialog.reset.body' },
};

// A file the build writes when the project brings none: a preview until
// the user takes it over. For the default target server the server writes
// it; for another one the studio sends it (banners.chosen says so).
function generatedFile(registry, id, { name, language, advanced = false, generate, banners }) {
  return registry
    .addFile(id, { name, language, advanced, whenBlank: 'generated' })
    .addSource(id, generatedSource(generate, {
      banner: (p) => (isDefaultChoice(p.targetChoice) ? banners.generated : banners.chosen),
    }))
    .addSource(id, userSource({
      banner: ({ fallsBack }) => ({ key: fallsBack ? banners.blank : banners.custom, action: USE_GENERATED }),
    }));
}

// The studio's four files: the main class, plugin.yml, config.yml and pom.xml.
export function studioFiles() {
  const registry = createFileRegistry();
  registry
    .addFile('javaCode', { name: (p) => `${p.mainClass || '?'}.java`, language: 'java' })
    .addSource('javaCode', userSource({
      badge: () => null,
      banner: ({ project }) => (codeFollowsTemplate(project) ? { key: 'banner.javaFollows' } : null),
    }));
  generatedFile(registry, 'pluginYml', {
    name: 'plugin.yml',
    language: 'yaml',
    generate: chosenPluginYml,
    banners: { generated: 'banner.ymlGenerated', chosen: 'banner.ymlForTarget', custom: 'banner.ymlCustom', blank: 'banner.ymlCustomBlank' },
  });
  registry
    .addFile('configYml', { name: 'config.yml', language: 'yaml' })
    .addSource('configYml', userSource({
      badge: (p) => (isBlank(p.configYml) ? 'form.file.none' : 'form.file.present'),
      banner: () => ({ key: 'banner.config' }),
    }));
  generatedFile(registry, 'pomXml', {
    name: 'pom.xml',
    language: 'xml',
    advanced: true,
    generate: chosenPomXml,
    banners: { generated: 'banner.pomGenerated', chosen: 'banner.pomForTarget', custom: 'banner.pomCustom', blank: 'banner.pomCustomBlank' },
  });
  return registry;
}
