// The servers a plugin can be built for, and the APIs of other plugins it can
// use. One row per server: the newest release of each minor line, under the
// Spigot API and under the Paper API, plus Spigot 1.20.1, the project the
// server generates when the studio sends no files of its own.
//
// A target row:
//   id          stable key, kept in saved projects
//   label       shown in the choice
//   api         'spigot' or 'paper'
//   minecraft   the server version
//   groupId, artifactId, version   the API to compile against (scope provided)
//   repository  key into REPOSITORIES
//   apiVersion  plugin.yml's api-version; null for 1.12 and older, which do not read it
//   java        the Java release the server runs on and the plugin is compiled for;
//               the API's own classes need a JDK at least this new to be read
//
// Paper's API moved twice: PaperSpigot 1.8.8 (org.github.paperspigot), then
// com.destroystokyo.paper up to 1.16.5, io.papermc.paper from 1.17. From 26.1
// (the numbering after 1.21.11) Paper publishes numbered builds instead of
// R0.1-SNAPSHOT; the newest stable build of each line is pinned here.

export const REPOSITORIES = {
  spigot: { id: 'spigot-repo', url: 'https://hub.spigotmc.org/nexus/content/repositories/snapshots/' },
  papermc: { id: 'papermc', url: 'https://repo.papermc.io/repository/maven-public/' },
  jitpack: { id: 'jitpack.io', url: 'https://jitpack.io' },
  placeholderapi: { id: 'placeholderapi', url: 'https://repo.extendedclip.com/releases/' },
};

export const DEFAULT_TARGET_ID = 'spigot-1.20.1';

// [minecraft, apiVersion, java]
const SPIGOT_LINES = [
  ['1.8.8', null, 8],
  ['1.9.4', null, 8],
  ['1.10.2', null, 8],
  ['1.11.2', null, 8],
  ['1.12.2', null, 8],
  ['1.13.2', '1.13', 8],
  ['1.14.4', '1.14', 8],
  ['1.15.2', '1.15', 8],
  ['1.16.5', '1.16', 8],
  ['1.17.1', '1.17', 16],
  ['1.18.2', '1.18', 17],
  ['1.19.4', '1.19', 17],
  ['1.20.1', '1.20', 17],
  ['1.20.4', '1.20', 17],
  ['1.20.6', '1.20', 21],
  ['1.21.11', '1.21', 21],
  ['26.1.2', '26.1', 25],
  ['26.2', '26.2', 25],
];

// [minecraft, groupId, artifactId, version, apiVersion, java]
const PAPER_LINES = [
  ['1.8.8', 'org.github.paperspigot', 'paperspigot-api', '1.8.8-R0.1-SNAPSHOT', null, 8],
  ['1.9.4', 'com.destroystokyo.paper', 'paper-api', '1.9.4-R0.1-SNAPSHOT', null, 8],
  ['1.10.2', 'com.destroystokyo.paper', 'paper-api', '1.10.2-R0.1-SNAPSHOT', null, 8],
  ['1.11.2', 'com.destroystokyo.paper', 'paper-api', '1.11.2-R0.1-SNAPSHOT', null, 8],
  ['1.12.2', 'com.destroystokyo.paper', 'paper-api', '1.12.2-R0.1-SNAPSHOT', null, 8],
  ['1.13.2', 'com.destroystokyo.paper', 'paper-api', '1.13.2-R0.1-SNAPSHOT', '1.13', 8],
  ['1.14.4', 'com.destroystokyo.paper', 'paper-api', '1.14.4-R0.1-SNAPSHOT', '1.14', 8],
  ['1.15.2', 'com.destroystokyo.paper', 'paper-api', '1.15.2-R0.1-SNAPSHOT', '1.15', 8],
  ['1.16.5', 'com.destroystokyo.paper', 'paper-api', '1.16.5-R0.1-SNAPSHOT', '1.16', 8],
  ['1.17.1', 'io.papermc.paper', 'paper-api', '1.17.1-R0.1-SNAPSHOT', '1.17', 16],
  ['1.18.2', 'io.papermc.paper', 'paper-api', '1.18.2-R0.1-SNAPSHOT', '1.18', 17],
  ['1.19.4', 'io.papermc.paper', 'paper-api', '1.19.4-R0.1-SNAPSHOT', '1.19', 17],
  ['1.20.4', 'io.papermc.paper', 'paper-api', '1.20.4-R0.1-SNAPSHOT', '1.20', 17],
  ['1.20.6', 'io.papermc.paper', 'paper-api', '1.20.6-R0.1-SNAPSHOT', '1.20', 21],
  ['1.21.11', 'io.papermc.paper', 'paper-api', '1.21.11-R0.1-SNAPSHOT', '1.21', 21],
  ['26.1.2', 'io.papermc.paper', 'paper-api', '26.1.2.build.74-stable', '26.1', 25],
  ['26.2', 'io.papermc.paper', 'paper-api', '26.2.build.129-stable', '26.2', 25],
];

export const TARGETS = Object.freeze([
  ...SPIGOT_LINES.map(([minecraft, apiVersion, java]) => ({
    id: `spigot-${minecraft}`,
    label: `Spigot ${minecraft}`,
    api: 'spigot',
    minecraft,
    groupId: 'org.spigotmc',
    artifactId: 'spigot-api',
    version: `${minecraft}-R0.1-SNAPSHOT`,
    repository: 'spigot',
    apiVersion,
    java,
  })),
  ...PAPER_LINES.map(([minecraft, groupId, artifactId, version, apiVersion, java]) => ({
    id: `paper-${minecraft}`,
    label: `Paper ${minecraft}`,
    api: 'paper',
    minecraft,
    groupId,
    artifactId,
    version,
    repository: 'papermc',
    apiVersion,
    java,
  })),
].map((row) => Object.freeze(row)));

// Other plugins' APIs that beginners reach for most. Each is compiled against
// (scope provided: the plugin itself is on the server) and named in
// plugin.yml, so that the server loads it first: 'depend' when the plugin
// cannot work without it, 'softdepend' when it only uses it if present.
// repository null: the API is on Maven Central, which Maven always searches.
export const DEPENDENCIES = Object.freeze([
  {
    id: 'vault',
    label: 'Vault',
    groupId: 'com.github.MilkBowl',
    artifactId: 'VaultAPI',
    version: '1.7',
    scope: 'provided',
    repository: 'jitpack',
    plugin: 'Vault',
    load: 'depend',
    descriptionKey: 'form.depVault',
  },
  {
    id: 'placeholderapi',
    label: 'PlaceholderAPI',
    groupId: 'me.clip',
    artifactId: 'placeholderapi',
    version: '2.11.6',
    scope: 'provided',
    repository: 'placeholderapi',
    plugin: 'PlaceholderAPI',
    load: 'softdepend',
    descriptionKey: 'form.depPlaceholderApi',
  },
  {
    id: 'luckperms',
    label: 'LuckPerms',
    groupId: 'net.luckperms',
    artifactId: 'api',
    version: '5.5',
    scope: 'provided',
    repository: null,
    plugin: 'LuckPerms',
    load: 'depend',
    descriptionKey: 'form.depLuckPerms',
  },
].map((row) => Object.freeze(row)));
