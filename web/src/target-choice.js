// The form's "target server" choice as data: the server software (Spigot or
// Paper), the Minecraft version grouped by the JDK it needs, newest first,
// the other plugins' APIs, and the notes beside them. Plain functions of the
// state; target-form.js puts them into the page.

import { translate, translateMessage } from './i18n.js';
import {
  DEPENDENCIES, javaNoteFor, jdkFor, normalizeChoice, resolveChoice, TARGETS, targetById,
} from './targets.js';
import { applyFormChange, templateMinecraft } from './templates.js';

export const APIS = [
  { id: 'spigot', label: 'Spigot' },
  { id: 'paper', label: 'Paper' },
];

// Compares two Minecraft versions ("1.8.8", "1.21.11", "26.1.2") part by
// part as numbers; a missing part counts as 0.
export function compareMinecraft(a, b) {
  const pa = String(a).split('.').map(Number);
  const pb = String(b).split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] || 0) - (pb[i] || 0);
    if (d !== 0) return Math.sign(d);
  }
  return 0;
}

const newestFirst = (a, b) => compareMinecraft(b.minecraft, a.minecraft);

// The rows of one server software, newest first.
export const targetsOf = (api) => TARGETS.filter((t) => t.api === api).sort(newestFirst);

// The group a row is listed under: servers that do not read api-version
// (1.12 and older) apart, the others by the JDK a build for them needs.
export function groupOf(target) {
  if (target.apiVersion == null) return 'legacy';
  return `jdk${jdkFor(target.java)}`;
}

// The rows of one server software in groups, newest first:
// [{ id, rows, newest, oldest, jdk }], jdk null for the legacy group.
export function targetGroups(api) {
  const groups = [];
  for (const row of targetsOf(api)) {
    const id = groupOf(row);
    let group = groups.find((g) => g.id === id);
    if (!group) {
      group = { id, rows: [], jdk: id === 'legacy' ? null : jdkFor(row.java) };
      groups.push(group);
    }
    group.rows.push(row);
  }
  return groups.map((g) => ({ ...g, newest: g.rows[0].minecraft, oldest: g.rows[g.rows.length - 1].minecraft }));
}

// The choice after picking another server software: the same Minecraft
// version where that software has it, else the next newer one it has, else
// its newest. Dependencies stay.
export function switchApi(choice, api) {
  const c = normalizeChoice(choice);
  const current = targetById(c.target);
  if (current.api === api) return c;
  const rows = targetsOf(api);
  if (rows.length === 0) return c;
  const oldestFirst = [...rows].reverse();
  const pick = oldestFirst.find((t) => compareMinecraft(t.minecraft, current.minecraft) >= 0) ?? rows[0];
  return { ...c, target: pick.id };
}

// The choice with one dependency ticked or not.
export function withDependency(choice, id, on) {
  const c = normalizeChoice(choice);
  const rest = c.dependencies.filter((d) => d !== id);
  return normalizeChoice({ ...c, dependencies: on ? [...rest, id] : rest });
}

const sameChoice = (a, b) => JSON.stringify(normalizeChoice(a)) === JSON.stringify(normalizeChoice(b));

// The project's target choice is now choice. A template plugin.yml that
// still follows the form follows the choice too.
export function chooseTarget(state, choice) {
  if (sameChoice(state.project.targetChoice, choice)) return state;
  return { ...state, project: applyFormChange(state.project, { targetChoice: normalizeChoice(choice) }) };
}

// The note for a template that needs a newer server than the target, as a
// message, or null when it runs on the target.
export function templateNoteFor(project, target = resolveChoice(project.targetChoice).target) {
  const needs = templateMinecraft(project.templateId);
  if (needs == null || compareMinecraft(target.minecraft, needs) >= 0) return null;
  return { key: 'form.templateNeedsNewer', params: { template: { key: `template.${project.templateId}` }, version: needs, target: target.label } };
}

// What the choice shows for a state:
//   apis          [{ id, label, selected }]
//   groups        [{ id, label, options: [{ id, label, selected }] }] of the selected software
//   dependencies  [{ id, label, checked, description, load }]
//   notes         [{ kind, text }]: the Java the target needs, api-version, the template
export function targetChoiceView(state) {
  const tr = (key, params) => translate(state.lang, key, params);
  const choice = normalizeChoice(state.project.targetChoice);
  const { target } = resolveChoice(choice);
  const groups = targetGroups(target.api).map((g) => {
    const range = g.newest === g.oldest ? g.newest : `${g.newest} – ${g.oldest}`;
    const label = g.jdk == null ? tr('form.targetGroupLegacy', { range }) : tr('form.targetGroupJdk', { range, jdk: g.jdk });
    return { id: g.id, label, options: g.rows.map((r) => ({ id: r.id, label: r.minecraft, selected: r.id === target.id })) };
  });
  const dependencies = DEPENDENCIES.map((d) => ({
    id: d.id,
    label: d.label,
    checked: choice.dependencies.includes(d.id),
    description: tr(d.descriptionKey),
    load: tr(d.load === 'depend' ? 'form.depDepend' : 'form.depSoftdepend'),
  }));
  const java = javaNoteFor(target);
  const notes = [{ kind: java.key === 'form.targetJdkNewer' ? 'warning' : 'info', text: tr(java.key, java.params) }];
  if (target.apiVersion == null) notes.push({ kind: 'info', text: tr('form.targetNoApiVersion') });
  const template = templateNoteFor(state.project, target);
  if (template) notes.push({ kind: 'warning', text: translateMessage(state.lang, template) });
  return {
    apis: APIS.map((a) => ({ ...a, selected: a.id === target.api })),
    groups,
    dependencies,
    notes,
  };
}
