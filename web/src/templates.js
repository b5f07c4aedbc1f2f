// Starting points for a plugin, and the files the server writes when the
// project brings none of its own (shown as read-only previews).
//
// A template's code is rendered from the project's package and main class.
// While the code in the project is still exactly what the template rendered
// for the current form values, the code follows the form: a change of package
// or main class renders it anew. Once the user has edited it, it no longer
// matches and is left alone. The same holds for a template's plugin.yml.

import { translate } from './i18n.js';
import { defaultTarget, loadOrderFor, pluginYmlFor, pomXmlFor, resolveChoice } from './targets.js';
import { yamlPlainUnsafe } from './text.js';

export const TEMPLATE_IDS = ['empty', 'greeter', 'hello', 'title'];

// The oldest Minecraft version whose API has every member a template's code
// uses, for templates that need more than the oldest server of the target
// table; the form notes it when the chosen target is older.
const TEMPLATE_MINECRAFT = {
  title: '1.11', // Player.sendTitle with fade times
};

// The oldest Minecraft version a template runs on, or null for any.
export const templateMinecraft = (id) => TEMPLATE_MINECRAFT[id] ?? null;

function packageLine(pkg) {
  return pkg === '' ? '' : `package ${pkg};\n\n`;
}

const JAVA = {
  empty: (f, tr) => `${packageLine(f.packageName)}import org.bukkit.plugin.java.JavaPlugin;

public final class ${f.mainClass} extends JavaPlugin {

    @Override
    public void onEnable() {
        // ${tr('template.code.onEnable')}
        getLogger().info("${tr('template.code.enabled')}");
    }

    @Override
    public void onDisable() {
        // ${tr('template.code.onDisable')}
        getLogger().info("${tr('template.code.disabled')}");
    }
}
`,
  greeter: (f, tr) => `${packageLine(f.packageName)}import org.bukkit.event.EventHandler;
import org.bukkit.event.Listener;
import org.bukkit.event.player.PlayerJoinEvent;
import org.bukkit.plugin.java.JavaPlugin;

public final class ${f.mainClass} extends JavaPlugin implements Listener {

    @Override
    public void onEnable() {
        // ${tr('template.code.register')}
        getServer().getPluginManager().registerEvents(this, this);
    }

    // ${tr('template.code.onJoin')}
    @EventHandler
    public void onPlayerJoin(PlayerJoinEvent event) {
        event.getPlayer().sendMessage("${tr('template.code.welcome')}" + event.getPlayer().getName() + "!");
    }
}
`,
  title: (f, tr) => `${packageLine(f.packageName)}import org.bukkit.entity.Player;
import org.bukkit.event.EventHandler;
import org.bukkit.event.Listener;
import org.bukkit.event.player.PlayerJoinEvent;
import org.bukkit.plugin.java.JavaPlugin;

public final class ${f.mainClass} extends JavaPlugin implements Listener {

    @Override
    public void onEnable() {
        // ${tr('template.code.register')}
        getServer().getPluginManager().registerEvents(this, this);
    }

    // ${tr('template.code.onJoinTitle')}
    @EventHandler
    public void onPlayerJoin(PlayerJoinEvent event) {
        Player player = event.getPlayer();
        // ${tr('template.code.titleTimes')}
        player.sendTitle("${tr('template.code.titleText')}", player.getName(), 10, 70, 20);
    }
}
`,
  hello: (f, tr) => `${packageLine(f.packageName)}import org.bukkit.command.Command;
import org.bukkit.command.CommandSender;
import org.bukkit.plugin.java.JavaPlugin;

public final class ${f.mainClass} extends JavaPlugin {

    // ${tr('template.code.onCommand')}
    @Override
    public boolean onCommand(CommandSender sender, Command command, String label, String[] args) {
        if (command.getName().equalsIgnoreCase("hello")) {
            sender.sendMessage("${tr('template.code.hello')}" + sender.getName() + "!");
            return true;
        }
        return false;
    }
}
`,
};

// A YAML value written after "key: ": plain when that is safe, else double-quoted.
export function yamlScalar(v) {
  if (!yamlPlainUnsafe(v) && !/^\s|\s$/.test(v)) return v;
  return `"${v.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

// The template's plugin.yml names the api-version of the project's target
// server (none for 1.12 and older) and the plugins it loads after.
function helloPluginYml(f, tr) {
  const { target, dependencies } = resolveChoice(f.targetChoice);
  const order = loadOrderFor(dependencies);
  const lines = [
    `name: ${yamlScalar(f.pluginName)}`,
    `version: ${yamlScalar(f.version)}`,
    `main: ${f.packageName}.${f.mainClass}`,
  ];
  if (f.author !== '') lines.push(`author: ${yamlScalar(f.author)}`);
  if (f.website !== '') lines.push(`website: ${yamlScalar(f.website)}`);
  if (target.apiVersion != null) lines.push(`api-version: ${target.apiVersion}`);
  if (order.depend.length > 0) lines.push(`depend: [${order.depend.join(', ')}]`);
  if (order.softdepend.length > 0) lines.push(`softdepend: [${order.softdepend.join(', ')}]`);
  lines.push(
    'commands:',
    '  hello:',
    `    description: ${yamlScalar(tr('template.yml.helloDesc'))}`,
    '    usage: /hello',
    '',
  );
  return lines.join('\n');
}

const PLUGIN_YML = { hello: helloPluginYml };

// The template's Java source for these form values; '' for an unknown template.
export function renderJava(templateId, fields, lang = 'zh') {
  const render = JAVA[templateId];
  return render ? render(fields, (key) => translate(lang, key)) : '';
}

// The template's own plugin.yml, or '' when the template leaves it to the server.
export function renderPluginYml(templateId, fields, lang = 'zh') {
  const render = PLUGIN_YML[templateId];
  return render ? render(fields, (key) => translate(lang, key)) : '';
}

// Applies a change of form values to a project and returns the new project.
// Code (and a template's plugin.yml) that still equals its rendering for the
// old values is rendered again for the new ones.
export function applyFormChange(project, changes) {
  const next = { ...project, ...changes };
  const id = project.templateId;
  const lang = project.templateLang;
  if (!JAVA[id]) return next;
  if (project.javaCode === renderJava(id, project, lang)) next.javaCode = renderJava(id, next, lang);
  if (PLUGIN_YML[id] && project.pluginYml === renderPluginYml(id, project, lang)) {
    next.pluginYml = renderPluginYml(id, next, lang);
  }
  return next;
}

// Renders the template texts (comments, messages) in another language, as
// long as nothing the template wrote has been edited; else returns the project.
export function switchTemplateLang(project, lang) {
  const id = project.templateId;
  if (!JAVA[id] || project.templateLang === lang || !codeFollowsTemplate(project)) return project;
  const ymlFollows = !PLUGIN_YML[id] || project.pluginYml === renderPluginYml(id, project, project.templateLang);
  if (!ymlFollows) return project;
  const next = { ...project, templateLang: lang };
  next.javaCode = renderJava(id, next, lang);
  if (PLUGIN_YML[id]) next.pluginYml = renderPluginYml(id, next, lang);
  return next;
}

// True while the project's code still follows its template.
export function codeFollowsTemplate(project) {
  return Boolean(JAVA[project.templateId]) &&
    project.javaCode === renderJava(project.templateId, project, project.templateLang);
}

// The six lines of plugin.yml that the server writes when the project has none.
export function defaultPluginYml(f) {
  return pluginYmlFor(f, defaultTarget());
}

// The pom.xml that the server writes when the project has none: the one for
// the default target server, with no other plugins' APIs.
export function defaultPomXml(f) {
  return pomXmlFor(f, defaultTarget());
}

// The plugin.yml a build gets when the project has none of its own: for the
// default target the server's, else the one the studio sends for the
// project's target server and other plugins' APIs.
export function chosenPluginYml(p) {
  const { target, dependencies } = resolveChoice(p.targetChoice);
  return pluginYmlFor(p, target, dependencies);
}

// The same for pom.xml.
export function chosenPomXml(p) {
  const { target, dependencies } = resolveChoice(p.targetChoice);
  return pomXmlFor(p, target, dependencies);
}
