// A dropdown with a search box above its choices, for the long lists (the
// kinds of blocks and items): typing a Chinese name, an English word or
// pinyin ("zsks" for 钻石矿石) leaves only the choices that match; Enter takes
// the first one. Blockly's own dropdown has no search.
import { Blockly } from './blockly.js';
import { matchesPinyin, pinyinUnits } from './pinyin.js';

export const SEARCHABLE_DROPDOWN = 'qh_searchable_dropdown';

// Whether a choice's label or value (DIAMOND_ORE: "diamond ore") holds every word typed.
export function choiceMatches(label, value, query) {
  const words = String(query).toLowerCase().split(/\s+/).filter(Boolean);
  const text = `${label}\n${String(value).toLowerCase().replace(/_/g, ' ')}`.toLowerCase();
  const units = pinyinUnits(label);
  return words.every((w) => text.includes(w) || matchesPinyin(units, w));
}

class FieldSearchableDropdown extends Blockly.FieldDropdown {
  showEditor_(e) {
    super.showEditor_(e);
    const menu = this.menu_?.getElement();
    if (!menu) return;
    const content = Blockly.DropDownDiv.getContentDiv();
    const input = document.createElement('input');
    input.type = 'search';
    input.className = 'qh-dropdown-search';
    input.placeholder = Blockly.Msg.QH_DROPDOWN_SEARCH || '';
    input.setAttribute('aria-label', input.placeholder);
    content.insertBefore(input, content.firstChild);
    content.style.height = 'auto';
    const options = this.getOptions(false).filter((o) => Array.isArray(o));
    const items = [...menu.querySelectorAll('.blocklyMenuItem')];
    const shown = () => items.filter((el) => el.style.display !== 'none');
    input.addEventListener('input', () => {
      items.forEach((el, i) => {
        const [label, value] = options[i] ?? ['', ''];
        el.style.display = choiceMatches(typeof label === 'string' ? label : el.textContent, value, input.value) ? '' : 'none';
      });
    });
    input.addEventListener('keydown', (ev) => {
      // the keys are the box's, not the menu's or the workspace's
      ev.stopPropagation();
      if (ev.key === 'Enter') {
        ev.preventDefault();
        const first = shown()[0];
        if (first) {
          this.setValue(options[items.indexOf(first)][1]);
          Blockly.DropDownDiv.hideIfOwner(this, true);
        }
      } else if (ev.key === 'Escape') {
        Blockly.DropDownDiv.hideIfOwner(this, true);
      }
    });
    for (const type of ['pointerdown', 'mousedown', 'click']) input.addEventListener(type, (ev) => ev.stopPropagation());
    setTimeout(() => input.focus(), 0);
  }
}

let registered = false;

// Makes the field known to Blockly's JSON definitions, once.
export function registerSearchableDropdown() {
  if (registered) return;
  Blockly.fieldRegistry.register(SEARCHABLE_DROPDOWN, FieldSearchableDropdown);
  registered = true;
}
